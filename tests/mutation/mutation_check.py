#!/usr/bin/env python3
"""Plants single faults, one at a time, and tells which the tests catch.

Each mutant replaces one exact text in one source file (a compare operator,
a constant, an off-by-one, a removed join or lock, a swapped field), builds
the test programs that look at that code, runs the tests named by its ctest
filter and restores the file. A mutant is caught when a test fails (or
times out), missed when all pass; one that does not build is counted
apart. The source is restored in every case: after each mutant, on Ctrl-C
or SIGTERM, and at the start of the next run if a run was killed outright
(the original is kept beside the file as FILE.mutation-orig until then).

Run by hand from the repository root, after `make build`:
    tests/mutation/mutation_check.py            # every mutant
    tests/mutation/mutation_check.py voltage    # those whose name has "voltage"
    tests/mutation/mutation_check.py --check    # each text to replace stands once
Not part of CI: a full run builds and tests some sixty times. `--check`,
which make test runs, keeps the list true as the code it plants in changes.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "host"
SUFFIX = ".mutation-orig"
TIMEOUT = 300  # seconds per test: a worker that never ends hangs its test


class Mutant:
    def __init__(self, name, path, find, replace, targets, tests):
        self.name, self.path, self.find, self.replace = name, ROOT / path, find, replace
        self.targets, self.tests = targets, tests


MB = ["mainboard_checks_test"]
TUNE = ["optical_adjust_test"]
APD = ["optical_apd_test"]
STORE = ["driver_storage_test"]
CUTS = ["driver_power_cut_test"]
LIMITS = "app/records/limits.json"

MUTANTS = [
    # main-board checks: the tables (the limits file holds the windows the
    # checks apply), the control bits, the ADC window
    Mutant("voltage TP100 low limit mistyped", LIMITS,
           '"TP100": {"low": 0.953115', '"TP100": {"low": 0.935115', MB, r"^VoltageCheck\."),
    Mutant("voltage TP97 high limit one float up", LIMITS,
           '"TP97": {"low": 1.0190907, "high": 1.1263633}',
           '"TP97": {"low": 1.0190907, "high": 1.1263634}', MB, r"^VoltageCheck\."),
    Mutant("exclusive low limits taken inclusive", "app/records/limits.cpp",
           "value < bound : !(bound < value)", "value < bound : !(bound <= value)", MB,
           r"^(VoltageCheck\.|Adc)"),
    Mutant("exclusive high limits taken inclusive", "app/records/limits.cpp",
           "value > bound : !(value < bound)", "value > bound : !(value <= bound)", MB,
           r"^(VoltageCheck\.|Adc)"),
    Mutant("control bits cleared before line 12", "app/mainboard/voltage_check.cpp",
           "kLastPointsFrom = 11", "kLastPointsFrom = 12", MB, r"^VoltageCheck\."),
    Mutant("control bits: only bit 0 cleared", "app/mainboard/voltage_check.cpp",
           "kLastPointsClear = 0x0003", "kLastPointsClear = 0x0001", MB, r"^VoltageCheck\."),
    Mutant("battery seam of the other chargers moved", "app/mainboard/power_info.cpp",
           '{"[7.55V-8.0V]", 70, 75}', '{"[7.55V-8.0V]", 70, 76}',
           ["mainboard_check_texts_test"], r"^BatteryTexts\."),
    Mutant("battery seam of charger 0 moved", "app/mainboard/power_info.cpp",
           '{"[8.3V-8.6V]", 90, 46}', '{"[8.3V-8.6V]", 89, 46}',
           ["mainboard_check_texts_test"], r"^BatteryTexts\."),
    Mutant("ADC mean over samples 0 to 999", "app/mainboard/adc_check.cpp",
           "kFirstSample = 1000", "kFirstSample = 0", MB, r"^(Adc|Checks\.AHealthy)"),
    Mutant("ADC window one sample long", "app/mainboard/adc_check.cpp",
           "i < kFirstSample + kSamplesUsed", "i <= kFirstSample + kSamplesUsed", MB,
           r"^(Adc|Checks\.AHealthy)"),
    Mutant("ADC window's bottom lowered a hair", LIMITS,
           '"adc": {"low": 0.2, "high": 0.3}', '"adc": {"low": 0.19999, "high": 0.3}', MB,
           r"^Adc"),
    Mutant("ADC window's top raised a hair", LIMITS,
           '"adc": {"low": 0.2, "high": 0.3}', '"adc": {"low": 0.2, "high": 0.30001}', MB,
           r"^Adc"),
    Mutant("visible light: the worker not joined", "app/mainboard/visible_light.cpp",
           "    if (ThreadJoin(threadVisible, nullptr) != 0) {",
           "    if (false) {", MB, r"^VisibleLight\."),
    Mutant("control register: the lock removed", "app/optical/ctrlout_register.cpp",
           "    std::lock_guard<std::mutex> lock(g_CtrlOutLock);\n", "",
           MB + ["optical_eeprom_bus_test"],
           r"^VisibleLight\.|^StartedModule\.EepromCheckPassesWhileTheLightsWorker"),
    # tunings
    Mutant("a match on the last reading counts", "app/optical/opm_adjust.cpp",
           "if (iCounter < 1)", "if (iCounter < 0)", TUNE, r"^Tuning\."),
    Mutant("APD code steps below its floor", "app/optical/opm_adjust.cpp",
           "if (iCode > member.iStepDown) {", "if (iCode >= member.iStepDown) {", TUNE,
           r"^Tuning\."),
    Mutant("tolerance taken exclusive", "app/optical/numeric.cpp",
           "if (Abs(a - b) <= tol)", "if (Abs(a - b) < tol)",
           ["optical_numeric_test", "optical_adjust_test"], r"^(Tuning|Numeric|IsEqual)"),
    Mutant("VDD tolerance widened", "app/optical/opm_adjust.cpp",
           "ADC_CHANEL_TP15, 0.05f", "ADC_CHANEL_TP15, 0.06f", TUNE, r"^Tuning\."),
    Mutant("APD tolerance narrowed", "app/optical/opm_adjust.cpp",
           "ADC_CHANEL_T70, 0.1f", "ADC_CHANEL_T70, 0.09f", TUNE, r"^Tuning\."),
    Mutant("ATT1 tolerance widened", "app/optical/opm_adjust.cpp",
           "ADC_CHANEL_TP4, 0.01f", "ADC_CHANEL_TP4, 0.02f", TUNE, r"^Tuning\."),
    Mutant("VDD third target mistyped", "app/optical/opm_adjust.cpp",
           "{3.0f, 2.5f, 2.0f, 1.5f}", "{3.0f, 2.5f, 2.1f, 1.5f}", TUNE, r"^Tuning\."),
    Mutant("APD fourth target mistyped", "app/optical/opm_adjust.cpp",
           "{45.0f, 40.0f, 35.0f, 30.0f, 25.0f}", "{45.0f, 40.0f, 35.0f, 30.5f, 25.0f}", TUNE,
           r"^Tuning\."),
    Mutant("VDD second start code mistyped", "app/optical/opm_adjust.cpp",
           "{0x810, 0x6b0, 0x560, 0x420}", "{0x810, 0x6c0, 0x560, 0x420}", TUNE, r"^Tuning\."),
    Mutant("ATT0 and ATT1 codes stored swapped", "app/optical/opm_adjust_workers.cpp",
           "    pOpmTunning->iAtt0 = result.reg;", "    pOpmTunning->iAtt1 = result.reg;",
           TUNE, r"^Tuning\."),
    # APD calibration and fit
    Mutant("breakdown search: dark window's top as the path check's", "app/optical/apd_break.cpp",
           "kDarkHigh = 63000", "kDarkHigh = 64000", APD, r"^BreakdownSearch\."),
    Mutant("breakdown search: dark window's bottom exclusive", "app/optical/apd_break.cpp",
           "pDark->iMean1 >= kDarkLow && pDark->iMean1 <= kDarkHigh",
           "pDark->iMean1 > kDarkLow && pDark->iMean1 <= kDarkHigh", APD,
           r"^BreakdownSearch\."),
    Mutant("breakdown search: ATT0 stepped at the window's top", "app/optical/apd_break.cpp",
           "if (pDark->iMean1 > kDarkHigh)", "if (pDark->iMean1 >= kDarkHigh)", APD,
           r"^BreakdownSearch\."),
    Mutant("breakdown search: dark window's bottom moved in", "app/optical/apd_break.cpp",
           "kDarkLow = 58000", "kDarkLow = 58001", APD, r"^BreakdownSearch\."),
    Mutant("temperatures 1.0 apart not new", "app/optical/apd_calibration.cpp",
           "std::fabs(p->fTemp[j] - fTemp) < kNewTemperature",
           "std::fabs(p->fTemp[j] - fTemp) <= kNewTemperature", APD, r"^Calibration\."),
    Mutant("fit success on the count left", "app/optical/apd_fit.cpp",
           "&& p->iNum >= kFewestForSuccess", "&& fit.iNum >= kFewestForSuccess", APD,
           r"^Fit\."),
    Mutant("APD window: Stop does not end the worker", "app/windows/frm_apd_adj.cpp",
           "        StopWorker();\n        SetBtnF3Able();", "        SetBtnF3Able();",
           ["windows_apd_adjust_test"], r"^APDAdjust\."),
    Mutant("APD window: Exit does not end the worker", "app/windows/frm_apd_adj.cpp",
           "    iAPDAdjStopFlag = 0;\n    StopWorker();\n    ReleaseWindowComponents",
           "    ReleaseWindowComponents", ["windows_apd_adjust_test"], r"^APDAdjust\."),
    # path check
    Mutant("path check: 1310 threshold lowered", "app/optical/light_road.cpp",
           "kGood1310 = 6.0f", "kGood1310 = 5.9f", ["optical_path_test"], r"^PathCheck\."),
    Mutant("path check: 1310 threshold lowered by 0.0001", "app/optical/light_road.cpp",
           "kGood1310 = 6.0f", "kGood1310 = 5.9999f", ["optical_path_test"], r"^PathCheck\."),
    Mutant("path check: 1550 threshold raised", "app/optical/light_road.cpp",
           "kGood1550 = 5.0f", "kGood1550 = 5.1f", ["optical_path_test"], r"^PathCheck\."),
    Mutant("path check: a figure must exceed its threshold", "app/optical/light_road.cpp",
           "fMean >= LightRoadGoodFigure(waveLen) ?", "fMean > LightRoadGoodFigure(waveLen) ?",
           ["optical_path_test"], r"^PathCheck\."),
    Mutant("path check: 1310 judged on the 1550 threshold", "app/optical/light_road.cpp",
           "WAVE_LEN_1310 ? kGood1310 : kGood1550", "WAVE_LEN_1310 ? kGood1550 : kGood1550",
           ["optical_path_test"], r"^PathCheck\."),
    Mutant("path check: dark window widened", "app/optical/light_road.cpp",
           "kDarkLow = 58000", "kDarkLow = 57000", ["optical_path_test"], r"^PathCheck\."),
    Mutant("path check: record ATT0 range off by one", "app/optical/light_road.cpp",
           "kLowestRecordAtt0 = 0x101", "kLowestRecordAtt0 = 0x102", ["optical_path_test"],
           r"^PathCheck\."),
    Mutant("path check: dark window's top moved in", "app/optical/light_road.cpp",
           "kDarkHigh = 64000", "kDarkHigh = 63999", ["optical_path_test"], r"^PathCheck\."),
    Mutant("path check: record ATT0 top off by one", "app/optical/light_road.cpp",
           "kHighestRecordAtt0 = 0xfef", "kHighestRecordAtt0 = 0xff0", ["optical_path_test"],
           r"^PathCheck\."),
    # the driver's store
    Mutant("CRC table: the last page decides", "driver/optic_storage.c",
           "\t\tif (ret == 0)\n\t\t\tret = page_ret;", "\t\tret = page_ret;", STORE,
           r"^LoadedStore\."),
    Mutant("done mark: read-back not compared", "driver/optic_write.c",
           "if (back[0] == done[0] && back[1] == done[1])", "if (1)", STORE,
           r"^LoadedStore\."),
    Mutant("done mark: no read-back", "driver/optic_write.c",
           "\t\tret = i2c_read(&eeprom_at24, E2P_ADDRESS, SLOT_STATE_ADDR(id), 2, back, 2);",
           "\t\tmemcpy(back, done, 2); /* taken as read */", STORE, r"^LoadedStore\."),
    Mutant("carry-over stops a page short", "driver/optic_storage.c",
           "i < m->syspara_valid_page_cnt && i < SYSPARA_PAGES",
           "i + 1 < m->syspara_valid_page_cnt && i < SYSPARA_PAGES", CUTS + STORE,
           r"^(LoadedStore\.|Scenarios/PowerCut.*syspara_switch_write)"),
    Mutant("replay measured against partition 0", "driver/optic_write.c",
           "(int)slot->page_addr - (int)syspara_first_page(&valid_module)",
           "(int)slot->page_addr - (int)PARAM_FIRST_PAGE", CUTS,
           r"^Scenarios/PowerCut.*replay_torn_page"),
    Mutant("rebuild reads partition 0", "driver/optic_storage.c",
           "\tunsigned int p0 = syspara_first_page(&valid_module);\n\tunsigned int p, first",
           "\tunsigned int p0 = PARAM_FIRST_PAGE;\n\tunsigned int p, first", CUTS,
           r"^Scenarios/PowerCut.*replay_torn_crc"),
    Mutant("replay records a page that did not take it", "driver/optic_write.c",
           "\tif (ret) {\n\t\tprintk(KERN_WARNING \"%s: page %d not replayed",
           "\tif (0) {\n\t\tprintk(KERN_WARNING \"%s: page %d not replayed", CUTS,
           r"^Scenarios/PowerCut.*syspara_switch_write"),
    Mutant("slot CRC two bytes short", "driver/optic.h",
           "#define BUFFER_CRC_BYTES 132", "#define BUFFER_CRC_BYTES 130", STORE,
           r"^LoadedStore\."),
    Mutant("layout CRC over 38 bytes", "driver/optic.h",
           "#define MODULE_CRC_BYTES 40", "#define MODULE_CRC_BYTES 38", STORE,
           r"^LoadedStore\."),
    Mutant("optic_stop skipped on a failed cdev_add", "driver/optic_main.c",
           "err_stop:\n\toptic_stop();", "err_stop:", ["driver_device_test"], r"^DeviceLoad\."),
    Mutant("optic_stop before the device is gone", "driver/optic_main.c",
           "\tdevice_destroy(optic_class, devno);\n\tcdev_del(&OpticDevs);\n\toptic_stop();",
           "\toptic_stop();\n\tdevice_destroy(optic_class, devno);\n\tcdev_del(&OpticDevs);",
           ["driver_device_test"], r"^DeviceLoad\."),
    Mutant("CRC move: a spare tried once only", "driver/optic_storage.c",
           "tries < CRC_PART_COUNT && ret == OPT_EDATA", "tries < 1 && ret == OPT_EDATA",
           STORE, r"^LoadedStore\."),
]


def restore(path):
    orig = Path(str(path) + SUFFIX)
    if orig.exists():
        os.replace(orig, path)
        # newer than anything built from the mutant, so that every build
        # tree compiles the file again
        os.utime(path, None)


def restore_leftovers():
    for m in MUTANTS:
        restore(m.path)


def stale(m):
    """Why the mutant cannot be planted, or None."""
    if not m.path.is_file():
        return f"{m.name}: {m.path} is missing"
    count = m.path.read_text().count(m.find)
    return None if count == 1 else f"{m.name}: the text to replace occurs {count} times in {m.path}"


def check():
    reasons = [reason for reason in map(stale, MUTANTS) if reason]
    for reason in reasons:
        print(reason)
    print(f"{len(MUTANTS) - len(reasons)} of {len(MUTANTS)} mutants can be planted")
    return 1 if reasons else 0


def plant(m):
    reason = stale(m)
    if reason:
        raise SystemExit(reason)
    text = m.path.read_text()
    Path(str(m.path) + SUFFIX).write_text(text)
    m.path.write_text(text.replace(m.find, m.replace))


CHILD = None  # the build or test run under way


def run(cmd, output=None, **kw):
    """The command's status; its standard output goes to `output` (a file) if given."""
    global CHILD
    CHILD = subprocess.Popen(cmd, cwd=BUILD, stdout=output or subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True, **kw)
    try:
        return CHILD.wait()
    finally:
        CHILD = None


def failed_tests(ctest_output):
    """The names ctest lists under "The following tests FAILED"."""
    names, listing = [], False
    for line in ctest_output.splitlines():
        if line.startswith("The following tests FAILED"):
            listing = True
        elif listing and " - " in line:
            names.append(line.split(" - ", 1)[1].split(" (")[0].split("  #")[0].strip())
    return names


def try_mutant(m):
    """The verdict, and the tests that caught the mutant."""
    plant(m)
    try:
        if run(["cmake", "--build", ".", "-j4", "--target", *m.targets]) != 0:
            return "no build", []
        with tempfile.TemporaryFile("w+") as output:
            status = run(["ctest", "-R", m.tests, "-j4", "--timeout", str(TIMEOUT)], output,
                         env=dict(os.environ, CTEST_OUTPUT_ON_FAILURE="0"))
            output.seek(0)
            caught_by = failed_tests(output.read())
        return ("caught" if status != 0 else "missed"), caught_by
    finally:
        restore(m.path)


def main():
    if sys.argv[1:] == ["--check"]:
        return check()
    restore_leftovers()

    def interrupted(signum, _frame):
        if CHILD is not None:
            os.killpg(CHILD.pid, signal.SIGTERM)
        restore_leftovers()
        sys.exit(128 + signum)

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    wanted = [m for m in MUTANTS if len(sys.argv) < 2 or sys.argv[1].lower() in m.name.lower()]
    tally = {"caught": [], "missed": [], "no build": []}
    try:
        for i, m in enumerate(wanted, 1):
            start = time.monotonic()
            verdict, caught_by = try_mutant(m)
            tally[verdict].append(m.name)
            print(f"[{i}/{len(wanted)}] {verdict:8} {m.name} ({time.monotonic() - start:.0f} s)",
                  flush=True)
            for name in caught_by:
                print(f"           by {name}", flush=True)
    finally:
        restore_leftovers()
        # the tree as it is again
        run(["cmake", "--build", ".", "-j4"])
    print(f"\n{len(tally['caught'])} caught, {len(tally['missed'])} missed, "
          f"{len(tally['no build'])} did not build, of {len(wanted)} mutants")
    for name in tally["missed"]:
        print(f"  missed: {name}")
    for name in tally["no build"]:
        print(f"  did not build: {name}")
    return 1 if tally["missed"] else 0


if __name__ == "__main__":
    sys.exit(main())
