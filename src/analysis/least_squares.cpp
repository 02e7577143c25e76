// Levenberg-Marquardt on the normal equations: for a few parameters the n x n system is
// far cheaper than MINPACK's QR of the whole Jacobian, and the parameters are scaled
// (logarithms) so that squaring the condition number costs no accuracy that matters.
#include "analysis/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelnor::analysis {

LeastSquaresOutcome minimise_least_squares(LeastSquaresProblem& problem, Eigen::VectorXd& x,
                                           const LeastSquaresOptions& options) {
  const Eigen::Index n = x.size();
  const Eigen::Index m = problem.residual_count();
  Eigen::VectorXd residuals(m), trial_residuals(m);
  Eigen::MatrixXd jacobian(m, n), trial_jacobian(m, n);
  Eigen::VectorXd trial(n), step(n), gradient(n), scale(n);
  Eigen::MatrixXd normal(n, n), damped(n, n);
  Eigen::LDLT<Eigen::MatrixXd> solver(n);

  LeastSquaresOutcome outcome;
  problem.evaluate(x, residuals, &jacobian);
  outcome.evaluations = 1;
  double cost = residuals.squaredNorm();
  const auto refresh = [&] {
    // A few long columns: a dot product of each pair (half of them, the matrix is
    // symmetric) beats the blocked matrix product, whose packing costs more than the
    // arithmetic at this size.
    for (Eigen::Index i = 0; i < n; ++i) {
      for (Eigen::Index j = 0; j <= i; ++j) {
        normal(i, j) = normal(j, i) = jacobian.col(i).dot(jacobian.col(j));
      }
      gradient[i] = jacobian.col(i).dot(residuals);
    }
  };
  refresh();
  // Marquardt's scaling: the largest diagonal seen, so a parameter that once mattered is
  // never stepped as if free; the floor keeps a parameter without effect from dividing by 0.
  scale = normal.diagonal().cwiseMax(std::numeric_limits<double>::min());
  double damping = 1e-3;  // relative to the scaled diagonal
  double growth = 2.0;
  const double tolerance = options.tolerance;

  while (true) {
    if (cost == 0.0) {
      outcome.stop = LeastSquaresStop::small_reduction;
      break;
    }
    // The cosine between the residuals and each column of the Jacobian.
    const double cosine =
        (gradient.array().abs() / (scale.array().sqrt() * std::sqrt(cost))).maxCoeff();
    if (!(cosine > std::numeric_limits<double>::epsilon())) {
      outcome.stop = LeastSquaresStop::small_gradient;
      break;
    }
    if (outcome.evaluations >= options.max_evaluations) {
      outcome.stop = LeastSquaresStop::evaluations;
      break;
    }
    damped = normal;
    damped.diagonal() += damping * scale;
    solver.compute(damped);
    step = solver.solve(-gradient);
    const double scaled_step = (scale.array().sqrt() * step.array()).matrix().norm();
    const double scaled_x = (scale.array().sqrt() * x.array()).matrix().norm();
    if (solver.info() != Eigen::Success || !std::isfinite(scaled_step)) {
      damping *= growth;
      growth *= 2.0;
      if (damping > 1e300) {
        outcome.stop = LeastSquaresStop::small_step;
        break;
      }
      continue;
    }
    if (scaled_step <= tolerance * (scaled_x + tolerance)) {
      outcome.stop = LeastSquaresStop::small_step;
      break;
    }
    trial = x + step;
    problem.evaluate(trial, trial_residuals, &trial_jacobian);
    ++outcome.evaluations;
    const double trial_cost = trial_residuals.squaredNorm();
    // The reduction the linear model promised: |r|^2 - |r + J h|^2.
    const double predicted = -(2.0 * step.dot(gradient) + step.dot(normal * step));
    const double actual = cost - trial_cost;
    if (actual > 0.0 && std::isfinite(trial_cost)) {
      const double previous_cost = cost;
      x.swap(trial);
      residuals.swap(trial_residuals);
      jacobian.swap(trial_jacobian);
      cost = trial_cost;
      refresh();
      scale = scale.cwiseMax(normal.diagonal());
      const double ratio = predicted > 0.0 ? actual / predicted : 1.0;
      damping *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * ratio - 1.0, 3));
      damping = std::max(damping, 1e-300);
      growth = 2.0;
      if (actual <= tolerance * previous_cost && predicted <= tolerance * previous_cost) {
        outcome.stop = LeastSquaresStop::small_reduction;
        break;
      }
    } else {
      damping *= growth;
      growth *= 2.0;
      // Even the model sees nothing left to gain: the optimum to double precision.
      if (std::fabs(predicted) <= tolerance * cost * 1e-3 || damping > 1e300) {
        outcome.stop = LeastSquaresStop::small_reduction;
        break;
      }
    }
  }
  outcome.sum_of_squares = cost;
  return outcome;
}

}  // namespace quelnor::analysis
