// The source of the targets that only precompile the tests' headers.
