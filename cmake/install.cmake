# Installation of the engine as a library a program links: the five libraries (versioned,
# SONAME by the major version), the public headers under include/qxgfe25, the host, the
# device libraries, the launcher and its packer, a pkg-config file and a CMake package. `cmake --install BUILD --prefix DIR` places them.
set(qx_libraries qxce qxvm25 qxgfe25 qxbgr25 qxrtc25)
foreach(library IN LISTS qx_libraries)
  set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION}
                                              SOVERSION ${PROJECT_VERSION_MAJOR})
endforeach()
set_target_properties(qxgf PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# Run paths in the build tree are the installed ones. A run path CMake rewrites at install is
# padded in the build tree with empty entries, which the loader and dlopen read as the working
# directory: a command run in a folder holding a libm.so.6, libsqlite3.so.0 or libcairo.so.2
# would load that file, and every start tried each system library there. So the libraries
# beside libqxce find one another through $ORIGIN there too, and the host through
# $ORIGIN/../LIBDIR, which a link beside the host's folder points at libqxce's folder.
set_target_properties(qxce qxvm25 qxbgr25 qxrtc25 qxdevice qxtdy25 qxpoom25 qxphn25 qxgf
                      PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
get_target_property(qx_ce_dir qxce BINARY_DIR)
get_target_property(qx_host_dir qxgf BINARY_DIR)
get_filename_component(qx_host_libdir "${qx_host_dir}/../${CMAKE_INSTALL_LIBDIR}" ABSOLUTE)
get_filename_component(qx_host_libdir_parent "${qx_host_libdir}" DIRECTORY)
file(MAKE_DIRECTORY "${qx_host_libdir_parent}")
file(CREATE_LINK "${qx_ce_dir}" "${qx_host_libdir}" SYMBOLIC)

set(qx_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/qxgfe25)
install(TARGETS ${qx_libraries} EXPORT qxgfe25-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${qx_include_dir})
install(TARGETS qxgf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Today screen host that qxgf links, the Today item library it loads beside libqxce, and
# the Pocket Outlook and phone libraries that qxgf ext loads by name from the host's run path.
foreach(library qxdevice qxtdy25 qxpoom25 qxphn25)
  set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION}
                                              SOVERSION ${PROJECT_VERSION_MAJOR})
endforeach()
install(TARGETS qxdevice qxtdy25 qxpoom25 qxphn25 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The launcher and its packer. A packed copy of the launcher runs from its application's
# folder, where the machine's libraries are: it finds libqxce there or in the installed tree.
set_target_properties(qxlaunch qxpack PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR};$ORIGIN")
install(TARGETS qxlaunch qxpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB qx_public_headers ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${qx_public_headers} DESTINATION ${qx_include_dir})

# pkg-config: the prefix is found from the file's own place, so the tree may be moved.
file(RELATIVE_PATH qx_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" qx_pc_to_prefix "${qx_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qxgfe25.pc.in ${CMAKE_BINARY_DIR}/qxgfe25.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qxgfe25.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake: find_package(qxgfe25) gives qxgfe25::qxgfe25, qxgfe25::qxvm25 and qxgfe25::qxce.
include(CMakePackageConfigHelpers)
set(qx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qxgfe25)
install(EXPORT qxgfe25-targets NAMESPACE qxgfe25:: DESTINATION ${qx_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qxgfe25-config.cmake.in
                              ${CMAKE_BINARY_DIR}/qxgfe25-config.cmake
                              INSTALL_DESTINATION ${qx_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qxgfe25-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qxgfe25-config.cmake
              ${CMAKE_BINARY_DIR}/qxgfe25-config-version.cmake
        DESTINATION ${qx_cmake_dir})
