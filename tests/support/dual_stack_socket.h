#pragma once

#include <QtGlobal>

// An IPv6 socket of this process connected to 127.0.0.1:`port` through the
// v4-mapped address ::ffff:127.0.0.1, as a dual-stack client (the SDK in such
// a build) makes it. Made by hand, so that nothing turns it into an IPv4
// socket on the way; -1 when it cannot connect. The caller owns it (hand it
// to a QTcpSocket).
qintptr dualStackSocket(quint16 port);

// True in a Windows process that Wine runs; false elsewhere.
bool runningUnderWine();
