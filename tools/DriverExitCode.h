// Exit codes of the command-line driver, one name each; --help lists them.
#pragma once

enum DriverExitCode : int {
    DRIVER_DONE = 0, // state 1: the output holds the optimised file
    DRIVER_UNKNOWN_STATE = 1, // the engine ended in a state the driver does not know
    DRIVER_FAILED = 2, // state 2: failed; the output is left as it was
    DRIVER_NOT_HANDLED = 3, // state 3: not handled; the output is left as it was
    DRIVER_USAGE = 64, // wrong use of the command line
    DRIVER_SETTINGS_MALFORMED = 65, // the settings file is no JSON object of known keys and right kinds
    DRIVER_SETTINGS_UNREADABLE = 66, // the settings file cannot be read
    DRIVER_SETTINGS_RANGE = 67, // a settings value lies outside its range
    DRIVER_OUTPUT_IS_INPUT = 68, // the output names the input file, by any path
    DRIVER_OUTPUT_PLACE = 69, // the output's folder is missing, or the output is a folder
    DRIVER_OUTPUT_UNWRITABLE = 73, // no temporary file beside the output, or it cannot replace the output
};
