# The working type of expressions (console/real.hpp): x86's long double where it is the x87
# extended format, otherwise, or when asked for, a software type of that format built on
# Boost.Multiprecision (header-only, Debian's libboost-dev).

option(PP_PORTABLE_REAL
       "Use the software 64-bit-mantissa number type even where long double is one" OFF)

# The format test is the one console/real.hpp makes; where it fails the software type is the
# only choice.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${CMAKE_CURRENT_SOURCE_DIR})
check_cxx_source_compiles([[
#include "console/native_real.hpp"
static_assert(PP_LONG_DOUBLE_IS_X87, "");
int main() { return 0; }
]] PP_LONG_DOUBLE_IS_X87)
unset(CMAKE_REQUIRED_INCLUDES)
if(NOT PP_LONG_DOUBLE_IS_X87 AND NOT PP_PORTABLE_REAL)
  message(STATUS "long double is not the x87 extended format here: PP_PORTABLE_REAL is ON")
  set(PP_PORTABLE_REAL ON CACHE BOOL "" FORCE)
endif()

# pp_boost_include(<var>): sets <var> to a folder of the build tree that holds only a `boost`
# link to the system's Boost headers. A cross build (emscripten) must not have the system
# include folder itself on its path, where the C library's headers would shadow its own.
function(pp_boost_include out_var)
  find_path(PP_BOOST_HEADERS boost/multiprecision/cpp_bin_float.hpp
            PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT PP_BOOST_HEADERS)
    message(FATAL_ERROR "Boost.Multiprecision not found (Debian: apt-get install libboost-dev)")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/boost-only)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${PP_BOOST_HEADERS}/boost ${dir}/boost SYMBOLIC)
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()

# pp_use_real(<target>): gives the model's target what its working type needs.
function(pp_use_real target)
  if(PP_PORTABLE_REAL)
    pp_boost_include(dir)
    # SYSTEM: Boost's own headers are not held to this project's warnings.
    target_include_directories(${target} SYSTEM PUBLIC ${dir})
    target_compile_definitions(${target} PUBLIC PP_PORTABLE_REAL)
    # Boost makes a number from a float or double in steps of 31 bits, each truncated to int by
    # Boost.Math, whose default answer to a value too large for int is an exception with a message
    # written through iostreams: the whole of iostreams and locales in the page. The steps lie
    # below 2^31 and never fail; errno instead (Boost's own choice without exceptions) costs
    # nothing. For every unit that sees Boost, so PUBLIC: the policy is part of Boost's types.
    target_compile_definitions(${target} PUBLIC BOOST_MATH_ROUNDING_ERROR_POLICY=errno_on_error)
    # Boost throws its errors wrapped in boost::exception (for error_info, which nothing here
    # reads); the plain standard exception is thrown instead: 1.3 KB less of gzipped page.
    target_compile_definitions(${target} PUBLIC BOOST_EXCEPTION_DISABLE)
  endif()
endfunction()
