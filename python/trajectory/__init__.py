from ._trajectory import *
