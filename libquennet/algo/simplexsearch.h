#ifndef SIMPLEXSEARCH_H
#define SIMPLEXSEARCH_H

// The result carries an arma::vec by value, so this small header needs the
// full Armadillo; include it only from .cpp files that compute.
#include <armadillo>

#include <functional>

namespace ZevAlgo {

struct SimplexResult
{
    arma::vec vertex;          // best vertex found
    double value = 0.0;        // the objective at vertex
    unsigned iteration = 0;    // iteration at which the search ended, from 1
    unsigned evaluations = 0;  // objective calls made
};

// Minimises objective without derivatives by the Nelder-Mead downhill
// simplex (reflection 1, expansion 2, contraction 0.5, shrink 0.5), starting
// from start and its copies with one element each moved by 5 % (0.00025 for
// an element of 0). Stops when every vertex lies within tolX of the best in
// every element and every value within tolF of the best, or after 200 n
// evaluations or iterations for n parameters. NaN values are never accepted.
// Exceptions of the objective pass to the caller unchanged; calling an empty
// objective raises std::bad_function_call.
SimplexResult simplexSearch(const std::function<double(arma::vec)> &objective,
                            const arma::vec &start, double tolX, double tolF);

}

#endif // SIMPLEXSEARCH_H
