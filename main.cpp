// Temporary: lets this branch build before the program's entry exists.
int main() { return 0; }
