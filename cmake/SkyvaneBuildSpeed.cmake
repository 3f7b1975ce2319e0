# What keeps a clean build cheap as the tree grows: one precompiled header shared by every target,
# unity builds, and a faster linker when one is installed. Each is an option so that a build
# without it can show what it hides (scripts/build-cost measures the difference).

option(SKYVANE_PCH "Precompile the heavy third-party headers once and reuse them in every target" ON)
option(SKYVANE_UNITY "Compile the sources of each library, the sample server and each test folder in batches"
       ON)
# Measured on the whole tree (clean build, ccache off): 8 files a unit cost 554 CPU-s, a whole
# target a unit 481. 32 is as cheap today (only the core library has more files) and still bounds
# the memory and the time of one unit as the folders grow.
set(SKYVANE_UNITY_BATCH_SIZE 32 CACHE STRING "Source files per unity unit (0: a whole target in one unit)")
set(SKYVANE_LINKER auto CACHE STRING "Linker: auto (mold, else lld, else the compiler's default), mold, lld or default")
set_property(CACHE SKYVANE_LINKER PROPERTY STRINGS auto mold lld default)

# Unity builds: the .cpp files of a target are compiled a batch at a time, as one unit, so a name
# local to one file is seen by the files after it in its batch. Rule for file-local names (anonymous
# namespaces, static functions and constants): give them names distinctive to their file, never a
# name that another .cpp of the same folder also defines locally, and add no file-scope
# `using namespace` beyond those already common in the tree. A clash shows as "redefinition of ..."
# in build/**/Unity/unity_N_cxx.cxx, naming both files; rename one of the two names. Which files
# share a unit depends on the folder's file list, so a clash can appear when a file is added
# elsewhere in the folder: configure with -DSKYVANE_UNITY_BATCH_SIZE=0 to put each whole target in
# one unit and see every clash at once.
if(SKYVANE_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SKYVANE_UNITY_BATCH_SIZE})
    # GCC takes every .cpp of a unity unit for a header, and warns (on by default) that a coroutine
    # frame or template instantiated with a type of an anonymous namespace lives "in a header". In a
    # .cpp that cannot break the one-definition rule; a build with -DSKYVANE_UNITY=OFF still checks
    # the project's real headers for it.
    add_compile_options(-Wno-subobject-linkage)
endif()

# The linker: the fastest one installed, never a requirement.
include(CheckLinkerFlag)
set(_skyvane_linker "")
if(SKYVANE_LINKER STREQUAL "auto")
    foreach(_candidate mold lld)
        check_linker_flag(CXX "-fuse-ld=${_candidate}" SKYVANE_HAVE_LD_${_candidate})
        if(SKYVANE_HAVE_LD_${_candidate})
            set(_skyvane_linker ${_candidate})
            break()
        endif()
    endforeach()
elseif(NOT SKYVANE_LINKER STREQUAL "default")
    check_linker_flag(CXX "-fuse-ld=${SKYVANE_LINKER}" SKYVANE_HAVE_LD_${SKYVANE_LINKER})
    if(NOT SKYVANE_HAVE_LD_${SKYVANE_LINKER})
        message(FATAL_ERROR "SKYVANE_LINKER=${SKYVANE_LINKER}, but the compiler cannot use it")
    endif()
    set(_skyvane_linker ${SKYVANE_LINKER})
endif()
if(_skyvane_linker)
    add_link_options(-fuse-ld=${_skyvane_linker})
    message(STATUS "Linker: ${_skyvane_linker}")
else()
    message(STATUS "Linker: the compiler's default")
endif()

# The precompiled header: stable, heavy headers of Qt, QCoro, nlohmann-json and the standard
# library, compiled once for the whole build. Headers of the project stay out: a change to one of
# them must not rebuild everything, and every file must still include what it uses (a build with
# -DSKYVANE_PCH=OFF checks that). QtTest stays out too: its headers change with the Qt modules a
# target links, which would make the shared header unusable for some targets.
function(skyvane_add_pch_target)
    if(NOT SKYVANE_PCH)
        return()
    endif()
    add_library(skyvane_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/skyvane_pch.cpp)
    set_target_properties(skyvane_pch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
    # Qt6::Core brings the definitions and flags every target shares. Of the other modules only the
    # header folders are taken: their definitions (QT_WIDGETS_LIB, ...) differ between targets, and
    # GCC refuses a precompiled header made with a macro that the including file does not define.
    target_link_libraries(skyvane_pch PRIVATE Qt6::Core)
    foreach(_lib Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core QCoro6::Network nlohmann_json::nlohmann_json)
        target_include_directories(skyvane_pch SYSTEM PRIVATE $<TARGET_PROPERTY:${_lib},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    # The headers most files include, not whole modules: the precompiled header is loaded by every
    # compile, so each header in it must pay for its loading time (measured with scripts/build-cost).
    target_precompile_headers(skyvane_pch PRIVATE
        # QtCore
        <QByteArray> <QDateTime> <QEvent> <QFile> <QHash> <QList> <QMap> <QObject> <QPointer>
        <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QUrlQuery> <QVariant>
        # QtGui, QtWidgets
        <QImage> <QPainter> <QPixmap> <QApplication> <QWidget> <QLabel> <QPushButton> <QBoxLayout>
        # QtNetwork
        <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
        # QCoro, nlohmann-json
        <qcoro/qcorotask.h> <qcoro/qcoronetwork.h> <nlohmann/json.hpp>
        # the standard library
        <algorithm> <array> <exception> <functional> <limits> <memory> <optional> <stdexcept>
        <string> <utility> <vector>)
endfunction()

# Every C++ library and executable defined under the given directories reuses the one precompiled
# header. Called once at the end of the top-level file, so new targets need nothing of their own.
function(skyvane_reuse_pch)
    if(NOT SKYVANE_PCH)
        return()
    endif()
    set(_dirs ${ARGN})
    while(_dirs)
        list(POP_FRONT _dirs _dir)
        get_property(_subdirs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
        list(APPEND _dirs ${_subdirs})
        get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(_target IN LISTS _targets)
            get_target_property(_type ${_target} TYPE)
            if(_target STREQUAL "skyvane_pch" OR NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
                continue()
            endif()
            target_precompile_headers(${_target} REUSE_FROM skyvane_pch)
        endforeach()
    endwhile()
endfunction()
