# The UI's QML modules: one per window feature, beside the feature's rules.
#
# qm_ui_module(<target> URI <Quillmere.Name> [SOURCES <files...>] [LIBS <targets...>])
#   Called from a feature folder's CMakeLists.txt. Makes the static QML module
#   <target> (no plugin) from the folder's
#     qml/*.qml           public components, named after their files;
#     qml/internal/*.qml  private components, seen only inside the module;
#     glue/*.cpp, *.hpp   its C++ types (QML_ELEMENT, QML_SINGLETON);
#   plus SOURCES, linked to LIBS (the feature's rules and the modules it
#   imports). qm::ui::prepare_engine registers every module made this way once
#   per process, and the window module links them all, so a new feature is
#   this call plus an import in the markup that shows it.
#
# Components are found by name (qm::ui::find_component) in a table written
# here from the same file lists, so nothing lists the resources at run time;
# a name in two modules stops the configuration.
#
# Imports flow one way: Quillmere.Window -> features -> Quillmere.Controls ->
# Quillmere.Bridge and Quillmere.Renderer. The "ui_layout" test reads every
# .qml file's imports against that order.

set_property(GLOBAL PROPERTY QM_UI_MODULES "")
set_property(GLOBAL PROPERTY QM_UI_MODULE_DIRS "")
set_property(GLOBAL PROPERTY QM_UI_COMPONENTS "")

function(qm_ui_module target)
  cmake_parse_arguments(M "" "URI" "SOURCES;LIBS" ${ARGN})
  if(NOT M_URI)
    message(FATAL_ERROR "qm_ui_module(${target}): URI is missing")
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB public CONFIGURE_DEPENDS ${dir}/qml/*.qml)
  file(GLOB internal CONFIGURE_DEPENDS ${dir}/qml/internal/*.qml)
  string(REPLACE "." "/" path ${M_URI})
  foreach(file ${public})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
    get_filename_component(stem ${file} NAME_WE)
    set_property(GLOBAL APPEND PROPERTY QM_UI_COMPONENTS "${stem}=${path}/${name}=${file}")
  endforeach()
  foreach(file ${internal})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS internal/${name} QT_QML_INTERNAL_TYPE TRUE)
    get_filename_component(stem ${file} NAME_WE)
    set_property(GLOBAL APPEND PROPERTY QM_UI_COMPONENTS "${stem}=${path}/internal/${name}=${file}")
  endforeach()
  file(GLOB glue CONFIGURE_DEPENDS ${dir}/glue/*.cpp ${dir}/glue/*.hpp)

  qt_add_library(${target} STATIC)
  set(qml_files)
  if(public OR internal)
    set(qml_files QML_FILES ${public} ${internal})
  endif()
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    NO_PLUGIN
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${path}
    IMPORT_PATH ${CMAKE_BINARY_DIR}/qml
    # the glue's types are Qt Quick items and values (colours, fonts)
    DEPENDENCIES QtQuick
    ${qml_files}
    SOURCES ${glue} ${M_SOURCES})
  # the generated type registration includes the headers by their bare names
  target_include_directories(${target} PRIVATE ${dir}/glue)
  target_link_libraries(${target} PUBLIC ${M_LIBS} Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick)
  set_property(GLOBAL APPEND PROPERTY QM_UI_MODULES "${target}=${M_URI}")
  set_property(GLOBAL APPEND PROPERTY QM_UI_MODULE_DIRS "${dir}")
endfunction()

# Run once every folder is read: the window module (qm_ui) links every other
# module, and prepare_engine's list of registration functions is written.
function(qm_ui_modules_finish)
  get_property(modules GLOBAL PROPERTY QM_UI_MODULES)
  get_property(dirs GLOBAL PROPERTY QM_UI_MODULE_DIRS)
  if(NOT TARGET qm_ui)
    return()
  endif()
  # Markup in a feature folder that declares no module would silently drop out
  # of the program: say so.
  file(GLOB stray LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/app/*/qml)
  foreach(qml_dir ${stray})
    get_filename_component(feature ${qml_dir} DIRECTORY)
    if(NOT feature IN_LIST dirs)
      message(FATAL_ERROR "${qml_dir} holds markup but ${feature}/CMakeLists.txt declares no QML module: "
                          "add qm_ui_module(<target> URI Quillmere.<Name> LIBS <rules> qm_controls_ui) there "
                          "(see cmake/QmUi.cmake).")
    endif()
  endforeach()
  set(lines "")
  foreach(entry ${modules})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 target)
    list(GET pair 1 uri)
    string(REPLACE "." "_" symbol ${uri})
    string(APPEND lines "QM_UI_MODULE(${symbol})\n")
    if(NOT target STREQUAL "qm_ui")
      target_link_libraries(qm_ui PUBLIC ${target})
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/qm_ui_modules.inc CONTENT "${lines}")

  # find_component's table; sorted so that a name in two modules is two
  # neighbouring rows.
  get_property(components GLOBAL PROPERTY QM_UI_COMPONENTS)
  list(SORT components)
  set(lines "")
  set(last_name "")
  set(last_file "")
  foreach(entry ${components})
    string(REPLACE "=" ";" triple "${entry}")
    list(GET triple 0 name)
    list(GET triple 1 resource)
    list(GET triple 2 file)
    string(REGEX REPLACE "/(internal/)?[^/]+$" "" module_path "${resource}")
    if(name STREQUAL last_name)
      message(FATAL_ERROR "The component name ${name} is in two modules (${last_file} and ${file}): "
                          "components are found by name, so rename one.")
    endif()
    set(last_name ${name})
    set(last_file ${file})
    string(APPEND lines "{u\"${name}\", u\"qrc:/qt/qml/${resource}\", u\":/qt/qml/${module_path}/qmldir\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/qm_ui_components.inc CONTENT "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qm_ui_modules_finish)
