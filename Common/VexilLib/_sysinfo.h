// The system-information block written at the head of every log and after
// every failed assertion, and the disk lines of one directory.
#pragma once

#include <string>

namespace Vexil::Debug {

class DebugTracer;

// Write to the current tracer.
void writeSystemInfo();
void logDiskSpace(const char* directory);

void writeSystemInfo(DebugTracer& tracer);
void logDiskSpace(DebugTracer& tracer, const char* directory);

// Processor clock in kHz as the kernel reports it; 0 when unknown.
int cpuSpeedKhz();

// Full path of the running executable; empty when unknown.
// To be replaced by the platform layer's module path.
std::string executablePath();

}  // namespace Vexil::Debug
