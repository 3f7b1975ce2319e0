# What keeps a clean build cheap as the tree grows: one precompiled header shared by every target.
# It is an option so that a build without it can show what it hides (scripts/build-cost measures
# the difference).

option(SKYVANE_PCH "Precompile the heavy third-party headers once and reuse them in every target" ON)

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
