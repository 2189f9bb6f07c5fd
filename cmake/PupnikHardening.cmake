# Debian 12's hardening flags (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all: stack
# protector, format checks, fortify, relro, bind-now) in every build, not only the package's: make
# test, make run, make install and make package then compile alike and reuse each other's
# compilations through ccache. Position-independent executables are the compiler's default there.
# Fortify needs an optimised build and stands in the way of the sanitizers' checks of the same
# calls, so the Debug, sanitizer and fuzz builds go without it.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT PUPNIK_SANITIZE AND NOT PUPNIK_FUZZ)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
