# Type stubs for editors: the functions of trajectory and what they return.
import os
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._plots import plot as plot, plot_study as plot_study

__version__: str
DEFAULT_STEPS: Tuple[float, ...]
MAX_POINTS: int

State = Union[Tuple[float, float, float, float], npt.NDArray[Any]]
Acceleration = Callable[[Any, Any], Tuple[Any, Any]]
StepFunction = Callable[[npt.NDArray[Any], Any, Acceleration], State]
Table = Any  # a pandas DataFrame, or a StudyColumns where pandas is not installed

class Flight:
    name: str
    method: str
    label: str
    law: str
    exact: bool
    after_launch: bool
    cut: bool
    t: npt.NDArray[np.float64]
    x: npt.NDArray[np.float64]
    y: npt.NDArray[np.float64]
    range: Optional[float]
    apex: Optional[float]
    apex_x: Optional[float]
    flight_time: Optional[float]
    def __len__(self) -> int: ...

class StudyColumns(Dict[str, npt.NDArray[Any]]):
    attrs: Dict[str, Any]

def flights(step: float, angle: float, weight: float, resistance: float, speed: float, *,
            max_points: int = ...) -> List[Flight]: ...
def write_files(directory: Union[str, "os.PathLike[str]"], step: float, angle: float, weight: float,
                resistance: float, speed: float, *, max_points: int = ...) -> List[str]: ...
def study(angle: float, weight: float, resistance: float, speed: float, steps: Optional[Sequence[float]] = ...,
          variants: bool = ..., classic: bool = ..., integrator: Optional[StepFunction] = ..., *,
          name: Optional[str] = ..., order: Optional[float] = ...) -> Table: ...
def fitted_orders(rows: Table) -> Table: ...
def richardson(rows: Table) -> Table: ...
def along(step: float, angle: float, weight: float, resistance: float, speed: float, variants: bool = ...,
          classic: bool = ..., integrator: Optional[StepFunction] = ..., *, name: Optional[str] = ...,
          order: Optional[float] = ...) -> Table: ...
def work(angle: float, weight: float, resistance: float, speed: float, steps: Optional[Sequence[float]] = ...,
         variants: bool = ..., classic: bool = ..., integrator: Optional[StepFunction] = ..., *,
         name: Optional[str] = ..., order: Optional[float] = ...) -> Table: ...
def integrators() -> List[Dict[str, Any]]: ...
def methods() -> List[Dict[str, Any]]: ...
