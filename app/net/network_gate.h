#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

// Holds requests back while the window is starting. The first request loads
// the network stack (and TLS for https), which takes tens of milliseconds;
// a request made while the first page is built would put that between the
// user and the first frame. Nothing is held unless the starting program asks
// for it, so code outside a starting window (tests, tools) sends at once.
namespace NetworkGate {

// Requests wait from now until open() or, should no frame ever come (a
// window started minimized), until `longest` has passed.
void hold(std::chrono::milliseconds longest);
void open();
bool isOpen();

// Completes once the gate is open (at once when it is).
QCoro::Task<> opened();

} // namespace NetworkGate
