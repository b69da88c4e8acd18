# Run by "cmake --install": puts the autostart entry in the system
# configuration folder of the prefix being installed to, by GNUInstallDirs'
# own rule (/usr gives /etc, /opt/<name> /etc/opt/<name>, another prefix
# <prefix>/etc), so that "--prefix" moves it along with everything else.
# Set before it: RINGCAST_SYSCONFDIR (CMAKE_INSTALL_SYSCONFDIR as configured)
# and RINGCAST_AUTOSTART_ENTRY (the file).
function(ringcast_install_autostart)
  set(CMAKE_INSTALL_SYSCONFDIR "${RINGCAST_SYSCONFDIR}")
  # Set, it keeps the module from looking for a target architecture, which
  # an install has none of; nothing here uses it.
  set(CMAKE_INSTALL_LIBDIR lib)
  include(GNUInstallDirs)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart" TYPE FILE
    FILES "${RINGCAST_AUTOSTART_ENTRY}")
endfunction()
ringcast_install_autostart()
