#ifndef ARMADILLOFWD_H
#define ARMADILLOFWD_H

#include <complex>

// Forward declarations of the Armadillo vectors used in our public
// signatures, so that only the .cpp files that compute pay for <armadillo>.
namespace arma {
template<typename eT> class Col;
typedef Col<float> fvec;
typedef Col<double> vec;
typedef Col<std::complex<float>> cx_fvec;
typedef Col<std::complex<double>> cx_vec;
}

#endif // ARMADILLOFWD_H
