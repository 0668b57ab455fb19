/*
 * Searches for a minimum by moving n + 1 trial points, held as matrix rows with their objective
 * values in a parallel vector. Each pass replaces the worst row or pulls all others towards the
 * best, then sorts again. Row 0 is therefore the best and row n the worst whenever a pass begins,
 * and the convergence test, the moves and the final result rely on that order.
 */
#include "simplexsearch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace ZevAlgo {

namespace {

// Ascending by value, NaN last, equal values in their previous order.
void sortByValue(arma::mat &simplex, arma::vec &values)
{
    std::vector<arma::uword> order(values.n_elem);
    std::iota(order.begin(), order.end(), 0);
    // A NaN is never less than anything and a number is always less than a NaN; plain < would
    // break the strict weak ordering that std::stable_sort requires.
    std::stable_sort(order.begin(), order.end(), [&values](arma::uword l, arma::uword r) {
        if (std::isnan(values[l]))
            return false;
        return std::isnan(values[r]) || values[l] < values[r];
    });
    const arma::uvec index(order);
    simplex = simplex.rows(index);
    values = values.elem(index);
}

bool converged(const arma::mat &simplex, const arma::vec &values, double tolX, double tolF)
{
    const arma::rowvec best = simplex.row(0);
    for (arma::uword j = 1; j < simplex.n_rows; ++j) {
        for (arma::uword k = 0; k < simplex.n_cols; ++k) {
            // Negating <= makes a NaN difference count as not converged, where a plain > would let
            // it through.
            if (!(std::fabs(simplex(j, k) - best[k]) <= tolX))
                return false;
        }
    }
    for (arma::uword j = 1; j < values.n_elem; ++j) {
        if (!(std::fabs(values[j] - values[0]) <= tolF))
            return false;
    }
    return true;
}

}

SimplexResult simplexSearch(const std::function<double(arma::vec)> &objective,
                            const arma::vec &start, double tolX, double tolF)
{
    const arma::uword n = start.n_elem;
    // Checked only between passes, so the last one can overshoot: a shrinking pass makes n + 2
    // calls.
    const unsigned budget = 200u * static_cast<unsigned>(n);
    unsigned evaluations = 0;
    auto evaluate = [&](const arma::vec &x) {
        ++evaluations;
        return objective(x);
    };

    arma::mat simplex(n + 1, n);
    arma::vec values(n + 1);
    simplex.row(0) = start.t();
    values[0] = evaluate(start);
    for (arma::uword j = 0; j < n; ++j) {
        arma::vec vertex = start;
        // Scaling would leave a zero element unmoved and the simplex flat in that direction; 2.0
        // becomes 2.1.
        vertex[j] = vertex[j] == 0.0 ? 0.00025 : vertex[j] * 1.05;
        simplex.row(j + 1) = vertex.t();
        values[j + 1] = evaluate(vertex);
    }
    sortByValue(simplex, values);
    unsigned iteration = 1;

    while (evaluations < budget && iteration < budget) {
        if (converged(simplex, values, tolX, tolF))
            break;

        // The centroid leaves out row n, the vertex to be moved. With xbar at 1 and the worst at
        // 0, the trial points lie at 2 (reflection), 3 (expansion), 1.5 and 0.5 (contractions).
        const arma::vec xbar = arma::mean(simplex.rows(0, n - 1), 0).t();
        const arma::vec worst = simplex.row(n).t();
        const double fWorst = values[n];
        const double fBest = values[0];
        const double fSecondWorst = values[n - 1];

        bool shrink = false;
        const arma::vec xr = 2.0 * xbar - worst;
        const double fr = evaluate(xr);
        if (fr < fBest) {
            const arma::vec xe = 3.0 * xbar - 2.0 * worst;
            const double fe = evaluate(xe);
            if (fe < fr) {
                simplex.row(n) = xe.t();
                values[n] = fe;
            } else {
                simplex.row(n) = xr.t();
                values[n] = fr;
            }
        } else if (fr < fSecondWorst) {
            simplex.row(n) = xr.t();
            values[n] = fr;
        } else if (fr < fWorst) {
            const arma::vec xc = 1.5 * xbar - 0.5 * worst;
            const double fc = evaluate(xc);
            if (fc <= fr) {
                simplex.row(n) = xc.t();
                values[n] = fc;
            } else {
                shrink = true;
            }
        } else {
            // A NaN fr also ends up here, since every comparison above is then false.
            const arma::vec xcc = 0.5 * xbar + 0.5 * worst;
            const double fcc = evaluate(xcc);
            if (fcc < fWorst) {
                simplex.row(n) = xcc.t();
                values[n] = fcc;
            } else {
                shrink = true;
            }
        }

        if (shrink) {
            // Row 0 keeps its place and value, so a shrink costs n calls, not n + 1.
            const arma::rowvec best = simplex.row(0);
            for (arma::uword j = 1; j <= n; ++j) {
                simplex.row(j) = best + 0.5 * (simplex.row(j) - best);
                values[j] = evaluate(simplex.row(j).t());
            }
        }
        sortByValue(simplex, values);
        ++iteration;
    }

    SimplexResult result;
    result.vertex = simplex.row(0).t();
    result.value = values[0];
    result.iteration = iteration;
    result.evaluations = evaluations;
    return result;
}

}
