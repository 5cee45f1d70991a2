# Installs the Vortaq module that kbuild.cmake built as extra/Vortaq.ko in the module tree of the kernel it was built
# for, and refreshes that tree's module index. -DBINARY=<kbuild work dir> -DHEADERS=<kernel headers tree>
# [-DROOT=<root of the module tree, "/" unless given>].
if(NOT EXISTS "${HEADERS}/Makefile")
  message("Vortaq module not built: no kernel headers at '${HEADERS}'")
  return()
endif()
if(NOT EXISTS "${BINARY}/Vortaq.ko")
  message(FATAL_ERROR "no module at ${BINARY}/Vortaq.ko: build the target vortaq_module first")
endif()
# The release that kbuild installs under: the headers tree's name (its kernel.release file holds the upstream version).
string(REGEX REPLACE ".*/linux-headers-" "" release "${HEADERS}")
set(root_argument "")
set(depmod_root "")
if(ROOT)
  set(root_argument INSTALL_MOD_PATH=${ROOT})
  set(depmod_root -b ${ROOT})
endif()
# No signing: the distribution's key is not on the build machine; a host that enforces signatures signs the module
# with its own key.
execute_process(COMMAND make -C "${HEADERS}" M=${BINARY} INSTALL_MOD_DIR=extra ${root_argument} CONFIG_MODULE_SIG_ALL=
                        modules_install
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "modules_install failed")
endif()
# kbuild leaves the index alone without the kernel's System.map, which a headers tree lacks.
find_program(DEPMOD depmod PATHS /usr/sbin /sbin)
if(DEPMOD)
  execute_process(COMMAND ${DEPMOD} ${depmod_root} ${release} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "depmod failed")
  endif()
endif()
file(SIZE "${ROOT}/lib/modules/${release}/extra/Vortaq.ko" size)
message("Vortaq module installed as ${ROOT}/lib/modules/${release}/extra/Vortaq.ko")
