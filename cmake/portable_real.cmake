# The working type of expressions (console/real.hpp): x86's long double where it is the x87
# extended format, otherwise, or when asked for, the software type of that format
# (console/portable_real.hpp, standard C++ only).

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

# pp_use_real(<target>): gives the model's target what its working type needs.
function(pp_use_real target)
  if(PP_PORTABLE_REAL)
    target_compile_definitions(${target} PUBLIC PP_PORTABLE_REAL)
  endif()
endfunction()
