#!/usr/bin/python3
"""A PyVISA session (pure-Python backend) with `quelnor-eval serve --board usb` in the
USB-stack guest: identity, a calibration on the board's reference, a sweep whose |Z| is the
emulated board's impedance under test, the chip temperature and an empty error queue.

Usage: pyvisa_usb_session.py PORT REFERENCE_OHM
"""
import sys

import pyvisa

port, ohm = int(sys.argv[1]), float(sys.argv[2])
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n",
                        write_termination="\n", timeout=20000)
idn = inst.query("*IDN?")
if not idn.startswith("Quelnor"):
    sys.exit(f"*IDN? answered {idn!r}")
inst.write("FREQ:STAR 1kHz;STOP 10kHz;:SWE:POIN 4;SPAC LOG")
inst.write(f'CAL:REF "R{ohm:g}"')
if inst.query("CAL:MEAS;*OPC?") != "1":
    sys.exit("calibration did not complete")
if inst.query("INIT;*OPC?") != "1":
    sys.exit("sweep did not complete")
values = inst.query_ascii_values("FETC:IMP?")
magnitudes = [abs(complex(values[k], values[k + 1])) for k in range(0, len(values), 2)]
if len(magnitudes) != 4 or any(abs(m / ohm - 1) > 0.01 for m in magnitudes):
    sys.exit(f"|Z| {magnitudes} is not {ohm:g} ohm within 1 %")
temperature = float(inst.query("MEAS:TEMP?"))
error = inst.query("SYST:ERR?")
if not error.startswith("0,"):
    sys.exit(f"error queue: {error}")
print(f"{idn}; |Z| {magnitudes}; {temperature} C")
