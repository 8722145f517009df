#pragma once
// The per-machine map from the port names the settings keep ("COM1".."COM16", "LPT1") to device nodes.
//
// The map is the file named by $KIVO_PORTS_MAP, else "serialports.ini" in the common application data folder:
// lines "COM3=/dev/ttyUSB0" (names without regard to case; blank lines, "[...]" and lines starting with ";" or
// "#" are ignored). A port the map does not name keeps its default: COMn is /dev/ttyS(n-1), LPTn /dev/usb/lp(n-1).

#include <QString>
#include <QStringList>

namespace kivo {

// The device node of a port name; empty for a name that is neither COMn nor LPTn nor in the map.
QString PortDevice(const QString &PortName);

// The names "COM1".."COM16" whose device node exists, in that order.
QStringList AvailableSerialPorts();

} // namespace kivo
