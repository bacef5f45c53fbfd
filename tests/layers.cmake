# The source folders build on each other in one direction only:
# foundation -> data -> widgets -> windows (registers, appointments, dashboard, reports,
# then shell, which opens them all).
# A folder that includes a header of a folder above it fails this check.
set(rules
    "foundation:data|widgets|registers|appointments|dashboard|reports|shell"
    "data:widgets|registers|appointments|dashboard|reports|shell"
    "widgets:registers|appointments|dashboard|reports|shell"
    "registers:appointments|dashboard|reports|shell"
    "appointments:dashboard|reports|shell"
    "dashboard:reports|shell"
    "reports:shell")
set(failures "")
foreach(rule IN LISTS rules)
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 above)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^#include \"(${above})/")
        foreach(line IN LISTS includes)
            string(APPEND failures "${source}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "Includes against the direction of the layers:\n${failures}")
endif()
