# the simulated modem and caller library (sources: tests/sim/*.cpp)
