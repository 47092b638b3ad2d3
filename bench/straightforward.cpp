// The yardstick for the whole-program benchmark: the same four runs written
// the plain way, std::ofstream with its default precision, one
// `out << x << separator << y << '\n'` a point, plain double throughout.
// It reads the five numbers as the program does, without the checks.
#include <cmath>
#include <fstream>
#include <iostream>

int main() {
    const double g = 10, Pi = 3.14159265;
    double step = 0, a = 0, m = 0, r = 0, Vo = 0;
    // The loops below end when the height falls below zero, so they count on a positive step; the
    // resistance and the weight are divisors and must not be zero.
    std::cin >> step >> a >> m >> r >> Vo;
    // sin and cos take radians: 45 becomes about 0.785.
    a = a * Pi / 180;

    {
        std::ofstream out("For method without resistance.txt");
        double y = 0;
        // The height is tested after the line is written, so the file starts with the point at i =
        // 0 and ends with the first point below the ground.
        for (int i = 0; y >= 0; ++i) {
            const double x = Vo * step * i * cos(a);
            y = sin(a) * Vo * i * step - (g * i * step * i * step) * 0.5;
            out << x << "    " << y << '\n';
        }
    }
    {
        std::ofstream out1("For method with resistance.txt");
        const double x0 = 0, y0 = 0;
        double y_0 = 0;
        for (int i = 0; y_0 >= 0; ++i) {
            const double Vx = cos(a) * Vo, Vy = sin(a) * Vo;
            const double E = exp(-r * i * step / m);
            const double x_0 = (1 - E) * ((m / r) * Vx) + x0;
            y_0 = (1 - E) * ((m / r) * ((m / r) * g + Vy)) + y0 - i * g * step * (m / r);
            out1 << x_0 << "    " << y_0 << '\n';
        }
    }
    {
        std::ofstream out2("For method Verle 1.txt");
        const double Vx0 = cos(a) * Vo, Vy0 = sin(a) * Vo;
        double x2 = 0, y2 = 0, y3 = 0;
        // Each Verlet step needs two earlier points, so the one before the start is made by
        // stepping back at the starting velocity: step 0.01, speed 10 and 45 degrees give y1 of
        // about -0.0707.
        double y1 = y2 - step * Vy0, x1 = x2 - step * Vx0;
        double Vxn = Vx0, Vyn = Vy0, Vn = sqrt(Vxn * Vxn + Vyn * Vyn);
        while (y3 >= 0) {
            // The drag uses the velocity from the previous pass, because the centred one at x2
            // needs x3, which is not known yet.
            const double x3 = 2 * x2 - x1 - (r / m) * Vn * Vxn * step * step;
            y3 = 2 * y2 - y1 - ((r / m) * Vn * Vyn + g) * step * step;
            Vxn = (x3 - x1) / (2 * step);
            Vyn = (y3 - y1) / (2 * step);
            Vn = sqrt(Vxn * Vxn + Vyn * Vyn);
            // The order matters: x1 must take x2 before x2 is overwritten, and the velocities
            // above need the old x1 and y1.
            x1 = x2, x2 = x3, y1 = y2, y2 = y3;
            out2 << x3 << "   " << y3 << '\n';
        }
    }
    {
        std::ofstream out3("For method Verle 2.txt");
        double x_2 = 0, y_2 = 0, y_3 = 0;
        double Vxn2 = cos(a) * Vo, Vyn2 = sin(a) * Vo;
        double y_1 = y_2 - sin(a) * Vo * step, x_1 = -Vo * cos(a) * step;
        while (y_3 >= 0) {
            // Drag linear in the velocity, so the factor Vn of the run above is absent.
            const double x_3 = 2 * x_2 - x_1 - (r / m) * Vxn2 * step * step;
            y_3 = 2 * y_2 - y_1 - ((r / m) * Vyn2 + g) * step * step;
            Vxn2 = (x_3 - x_1) / (2 * step);
            Vyn2 = (y_3 - y_1) / (2 * step);
            x_1 = x_2, x_2 = x_3, y_1 = y_2, y_2 = y_3;
            out3 << x_3 << "   " << y_3 << '\n';
        }
    }
    std::cout << "\nAll results are saved in fails.\n\nThe program is finished.\n";
}
