# Stages the program folder and makes the two packages from it (see CMakeLists.txt).
set(files Quelvar.exe quelvar_engine.dll WebView2Loader.dll)
foreach(f IN LISTS files)
  if(NOT EXISTS "${OUT}/${f}")
    message(FATAL_ERROR "packages: ${OUT}/${f} is missing (build the windows preset; run scripts/deps.sh)")
  endif()
endforeach()
if(NOT EXISTS "${OUT}/data/app.so")
  message(FATAL_ERROR "packages: ${OUT}/data/app.so is missing")
endif()

# Only the program's own files: nothing a test run left in the output folder.
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}" "${DIST}")
foreach(f IN LISTS files)
  file(COPY "${OUT}/${f}" DESTINATION "${STAGE}")
endforeach()
file(COPY "${OUT}/data" DESTINATION "${STAGE}"
     PATTERN "*.log" EXCLUDE PATTERN "settings.json" EXCLUDE)

# The third-party licences, one section each.
file(STRINGS "${NOTICES}" notice_lines)
set(notices "Quelvar includes the following third-party software and fonts.\n")
foreach(line IN LISTS notice_lines)
  string(FIND "${line}" "|" bar)
  string(SUBSTRING "${line}" 0 ${bar} name)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${line}" ${after} -1 path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "packages: the licence of ${name} (${path}) is missing (run scripts/deps.sh)")
  endif()
  file(READ "${path}" text)
  string(APPEND notices "\n==============================================================================\n"
                        "${name}\n==============================================================================\n\n${text}")
endforeach()
file(WRITE "${STAGE}/THIRD-PARTY-NOTICES.txt" "${notices}")

# Symbols stay in the build folder for debugging; users get the stripped files.
# WebView2Loader.dll is Microsoft's signed file and is shipped as it came.
if(STRIP)
  foreach(f Quelvar.exe quelvar_engine.dll data/app.so)
    execute_process(COMMAND "${STRIP}" --strip-unneeded "${STAGE}/${f}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "packages: stripping ${f} failed")
    endif()
  endforeach()
endif()

file(REMOVE "${ZIP}")
file(GLOB entries RELATIVE "${STAGE}" "${STAGE}/*")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip ${entries}
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packages: making ${ZIP} failed")
endif()
message(STATUS "packages: ${ZIP}")

if(NOT MAKENSIS)
  message(FATAL_ERROR "packages: makensis not found (scripts/deps.sh installs Debian's nsis)")
endif()
set(icon_arg)
if(EXISTS "${ICON}")
  set(icon_arg "-DICON=${ICON}")
endif()
file(REMOVE "${SETUP}")
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD "-DVERSION=${VERSION}" "-DSTAGE=${STAGE}"
                        "-DOUTFILE=${SETUP}" ${icon_arg} "${NSI}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS "${SETUP}")
  message(FATAL_ERROR "packages: makensis failed")
endif()
message(STATUS "packages: ${SETUP}")
