# Runs every QML module's qmllint target and fails on any warning left after
# the messages below, which Qt 6.4's qmllint gives for code that is right. Its
# categories are too coarse to switch these off in .qmllint.ini without losing
# the rest of "TypeError", so each is accepted here by its text, with why.
#
#   cmake -DBUILD_DIR=<build> [-DKEEP_GOING=<build tool flag>] -P QmlLintCheck.cmake
#
# The categories themselves (and the one kept at info) are in app/.qmllint.ini.

set(accepted
  # A component's own properties read through a property typed Item, QtObject
  # or Window: the workspace handed to its parts, a Loader's item, the root
  # window. The engine looks them up on the real object; typing the property
  # with the component would make a module's components import one another.
  "Property \"[A-Za-z_0-9]+\" not found on type \"(QQuickItem|QObject|QQuickWindow)\""
  # Records that the rules return as QVariantMap reach the markup as script
  # objects; Qt 6.4's qmllint looks their fields up on the map type instead.
  "Property \"[A-Za-z_0-9]+\" not found on type \"QVariantMap\""
  # The bridge's lists are qm::ui::RowModel, not declared to the tools: with it
  # declared (QML_ANONYMOUS), qmlcachegen compiled the bindings over these lists
  # and two top-bar cases saw stale values, so the runtime lookup stays.
  "Type \"qm::ui::RowModel\" of property \"[A-Za-z_0-9]+\" not found"
  # The bridge's pictures are QImage values handed to ProgramImage; Qt 6.4's
  # type descriptions have no QImage, so the property's type is unknown to it.
  "Type \"QImage\" of property \"[A-Za-z_0-9]+\" not found"
  "No type found for property \"image\""
  # Qt.callLater as Qt 6.4 describes it (a QJSValue property of Qt itself).
  "Property \"callLater\" is a QJSValue property"
)

if(NOT BUILD_DIR)
  message(FATAL_ERROR "QmlLintCheck: BUILD_DIR is not set")
endif()
set(extra)
if(KEEP_GOING)
  separate_arguments(extra UNIX_COMMAND "${KEEP_GOING}")
  list(PREPEND extra --)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target all_qmllint ${extra}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  RESULT_VARIABLE result)

# One warning is its "Warning: file:line:col: text" line and the source lines
# under it; only the first line is read.
string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(kept "")
set(seen 0)
set(skipped 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^Warning: ")
    continue()
  endif()
  math(EXPR seen "${seen} + 1")
  set(is_accepted FALSE)
  foreach(pattern IN LISTS accepted)
    if(line MATCHES "${pattern}")
      set(is_accepted TRUE)
      break()
    endif()
  endforeach()
  if(is_accepted)
    math(EXPR skipped "${skipped} + 1")
  else()
    string(APPEND kept "${line}\n")
  endif()
endforeach()

message("qmllint: ${seen} warnings, ${skipped} of them of the accepted kinds")
if(NOT kept STREQUAL "")
  message("${out}")
  message(FATAL_ERROR "qmllint warnings:\n${kept}")
endif()
if(NOT result EQUAL 0 AND seen EQUAL 0)
  # The targets failed without a single warning: the tool or the build broke.
  message("${out}")
  message(FATAL_ERROR "qmllint targets failed (${result})")
endif()
