// The stand-in's shared library is made of kv_sim's objects alone; a library needs
// one source of its own.
