# Third-party libraries, all from Debian's packages (see scripts/install-deps.sh).
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network SerialPort Sql Xml Concurrent Test)
find_package(Armadillo REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
# The engine behind Qt's QSQLITE driver, for what the driver does not offer.
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
# Double precision, for the inverse transforms of the FIR design.
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
# fftw3f.pc and fftw3.pc leave out the threads library that makes the planner
# thread-safe.
find_package(Threads REQUIRED)
find_library(FFTW3F_THREADS_LIBRARY NAMES fftw3f_threads REQUIRED)
add_library(FFTW3F::Threads UNKNOWN IMPORTED)
set_target_properties(FFTW3F::Threads PROPERTIES
  IMPORTED_LOCATION "${FFTW3F_THREADS_LIBRARY}"
  INTERFACE_LINK_LIBRARIES "PkgConfig::FFTW3F;Threads::Threads")
find_library(FFTW3_THREADS_LIBRARY NAMES fftw3_threads REQUIRED)
add_library(FFTW3::Threads UNKNOWN IMPORTED)
set_target_properties(FFTW3::Threads PROPERTIES
  IMPORTED_LOCATION "${FFTW3_THREADS_LIBRARY}"
  INTERFACE_LINK_LIBRARIES "PkgConfig::FFTW3;Threads::Threads")
find_package(benchmark QUIET)

# Qwt ships neither a CMake package nor a pkg-config file on Debian.
find_path(QWT_INCLUDE_DIR qwt_plot.h PATH_SUFFIXES qwt-qt5 qwt)
find_library(QWT_LIBRARY NAMES qwt-qt5 qwt)
if(QWT_INCLUDE_DIR AND QWT_LIBRARY)
  add_library(Qwt::Qwt UNKNOWN IMPORTED)
  set_target_properties(Qwt::Qwt PROPERTIES
    IMPORTED_LOCATION "${QWT_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${QWT_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "Qt5::Widgets")
endif()

add_library(Armadillo::Armadillo INTERFACE IMPORTED)
set_target_properties(Armadillo::Armadillo PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ARMADILLO_INCLUDE_DIRS}"
  INTERFACE_LINK_LIBRARIES "${ARMADILLO_LIBRARIES}")

# Interpreter for the independent checker scripts: Debian's, with numpy and scipy.
set(SORVANE_PYTHON3 /usr/bin/python3 CACHE FILEPATH "Python interpreter with numpy, scipy and crcmod")
