#pragma once
// Where an installed edition stands against the package, and the run's status made
// of them. The values are fixed: they are logged with %d, and the run's status may
// carry the multiple flag on top of one of the others.
enum UpdateStatus {
    UPDATE_NEW = 0,           // nothing installed
    UPDATE_DIFF_PRODUCT = 1,  // another edition
    UPDATE_MINOR = 2,         // the same product, upgraded in place
    UPDATE_MAJOR = 4,         // the same upgrade line or updater identity
    UPDATE_COMPATIBLE = 8,    // an edition setup.ini lists as compatible
    UPDATE_MULTIPLE = 0x80,   // flag: several editions, the user is asked
};
