// A loadable module that exports a function by name only, with no export table.
extern "C" int TestModNoTableAnswer() { return 7; }
