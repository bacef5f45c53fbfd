# The package's maintainer setting: a name and an address on a domain pass, whatever
# Debian's package checks would call a bogus address stops the configuration.
# cmake -DCHECK=packaging/CheckMaintainer.cmake -P check-maintainer.cmake
cmake_minimum_required(VERSION 3.25)
set(accepted
    "Zimbeta developers <dev@zimbeta.com.br>"
    "Suporte ACME <suporte@acme-sistemas.com.br>"
    "J. Silva <j.silva+deb@mail.x1.net>")
set(refused
    "Zimbeta developers <zimbeta@localhost>"
    "Zimbeta developers <zimbeta@servidor>"
    "Zimbeta developers <zimbeta@host.localdomain>"
    "Zimbeta developers <zimbeta@-host.com.br>"
    "Zimbeta developers <zimbeta@host..com.br>"
    "Zimbeta developers zimbeta@host.com.br"
    "<zimbeta@host.com.br>"
    "")
set(failures 0)
foreach(verdict accepted refused)
    foreach(value IN LISTS ${verdict})
        execute_process(COMMAND ${CMAKE_COMMAND} "-DZIMBETA_PACKAGE_MAINTAINER=${value}"
            -P ${CHECK} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
        if(status EQUAL 0)
            set(outcome accepted)
        else()
            set(outcome refused)
        endif()
        if(NOT outcome STREQUAL verdict)
            message(SEND_ERROR "\"${value}\" is ${outcome}, should be ${verdict}")
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} failures")
endif()
