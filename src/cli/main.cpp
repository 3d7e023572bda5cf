// veltara-cli: replaced by the command-line front end.
int main() { return 2; }
