#ifndef ARMADILLOFWD_H
#define ARMADILLOFWD_H

#include <complex>

// Forward declarations of the Armadillo vectors used in our public
// signatures, so that only the .cpp files that compute pay for <armadillo>.
namespace arma {
template<typename eT> class Col;
template<typename eT> class Mat;
typedef Col<float> fvec;
typedef Col<double> vec;
typedef Col<std::complex<float>> cx_fvec;
typedef Col<std::complex<double>> cx_vec;
typedef Mat<float> fmat;
}

#endif // ARMADILLOFWD_H
