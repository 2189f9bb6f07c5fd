# Debian 12's hardening flags (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all: stack
# protector, format checks, fortify, relro, bind-now) in every build, not only the package's: make
# test, make run, make install and make package then compile alike and reuse each other's
# compilations through ccache. Position-independent executables are the compiler's default there.
# Fortify needs an optimised build and stands in the way of the sanitizers' checks of the same
# calls, so the Debug, sanitizer and fuzz builds go without it.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
# 1 in a build that fortifies (a generator expression), for the checks of what it builds.
if(PUPNIK_SANITIZE OR PUPNIK_FUZZ)
  set(PUPNIK_FORTIFIED 0)
else()
  set(PUPNIK_FORTIFIED "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
endif()
add_compile_definitions($<${PUPNIK_FORTIFIED}:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
