# Run by `cmake --install` before anything is copied (src/CMakeLists.txt installs it first), with
# SKYVANE_INSTALL_FOLDERS naming the folders the install puts files in.
#
# CMake makes an install's folders with mkdir under the umask: CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
# can take bits away, never give back what the umask took, so under umask 077 every folder it made
# was 0700 and no other user could start the client. Each of those folders that is not there yet,
# and each missing folder above it, is made here first with those permissions set; a folder that is
# there already is left as it is.
foreach(folder IN LISTS SKYVANE_INSTALL_FOLDERS)
    if(NOT IS_ABSOLUTE "${folder}")
        set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    set(folder "$ENV{DESTDIR}${folder}")
    get_filename_component(folder "${folder}" ABSOLUTE)
    set(missing "")
    while(NOT EXISTS "${folder}")
        list(PREPEND missing "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    foreach(made IN LISTS missing)
        file(MAKE_DIRECTORY "${made}")
        file(CHMOD "${made}" PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endforeach()
endforeach()
