// A small dense Levenberg-Marquardt solver for the circuit fit: a few parameters, a few
// hundred residuals, residuals and Jacobian from one pass over the data.
#pragma once

#include <Eigen/Dense>

namespace quelnor::analysis {

// The problem: fills residuals (size residual_count) at x and, when jacobian is not null,
// their derivatives (residual_count x x.size()).
class LeastSquaresProblem {
 public:
  virtual ~LeastSquaresProblem() = default;
  virtual Eigen::Index residual_count() const = 0;
  virtual void evaluate(const Eigen::VectorXd& x, Eigen::VectorXd& residuals,
                        Eigen::MatrixXd* jacobian) = 0;
};

struct LeastSquaresOptions {
  int max_evaluations = 4000;  // of the residuals (with or without the Jacobian)
  double tolerance = 1e-12;    // relative change of x and of the sum of squares
};

enum class LeastSquaresStop {
  small_reduction,  // the sum of squares no longer falls by more than the tolerance
  small_step,       // the step no longer changes x by more than the tolerance
  small_gradient,   // the gradient is zero to double precision
  evaluations,      // ran out of evaluations: x is the last estimate
};

struct LeastSquaresOutcome {
  double sum_of_squares = 0.0;  // at the returned x
  int evaluations = 0;
  LeastSquaresStop stop = LeastSquaresStop::evaluations;
  bool converged() const { return stop != LeastSquaresStop::evaluations; }
};

// Minimises the sum of squared residuals from x, which holds the optimum on return.
// Steps are solved from the normal equations with Marquardt's scaling by the largest
// diagonal seen so far and Nielsen's update of the damping; every trial point is evaluated
// with its Jacobian, so an accepted step costs one pass over the data.
LeastSquaresOutcome minimise_least_squares(LeastSquaresProblem& problem, Eigen::VectorXd& x,
                                           const LeastSquaresOptions& options = {});

}  // namespace quelnor::analysis
