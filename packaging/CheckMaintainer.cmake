# Stops the configuration when ZIMBETA_PACKAGE_MAINTAINER is not a name and a mail address
# on a domain. dpkg takes any text there, but apt shows it to administrators as the address
# to write to, and Debian's package checks refuse a host that is no domain name (localhost,
# a bare machine name) or one reserved for examples and tests.
# Also runs alone: cmake -DZIMBETA_PACKAGE_MAINTAINER=... -P CheckMaintainer.cmake
set(domain_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
if(NOT ZIMBETA_PACKAGE_MAINTAINER MATCHES
        "^[^<>@]*[^<>@ ] <[^<>@ ]+@(${domain_label}(\\.${domain_label})+)>$"
    OR CMAKE_MATCH_1 MATCHES "(^|\\.)(localhost|localdomain|invalid|test|example)$")
    message(FATAL_ERROR "ZIMBETA_PACKAGE_MAINTAINER is \"${ZIMBETA_PACKAGE_MAINTAINER}\": "
        "give a name and a mail address on a real domain, as in "
        "-DZIMBETA_PACKAGE_MAINTAINER=\"Suporte <suporte@empresa.com.br>\"")
endif()
