// Stands in for the game program in the setup's launch tests: appends its
// arguments, and the words of every "@" file it is given, to the file that
// STUB_RECORD names, then exits with STUB_EXIT (default 0).
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const char *record = getenv("STUB_RECORD");
    if (!record)
        return 3;
    FILE *out = fopen(record, "a");
    if (!out)
        return 4;
    for (int i = 1; i < argc; i++) {
        fprintf(out, "arg: %s\n", argv[i]);
        if (argv[i][0] != '@')
            continue;
        FILE *in = fopen(argv[i] + 1, "r");
        if (!in) {
            fprintf(out, "no file\n");
            continue;
        }
        int c;
        while ((c = getc(in)) != EOF)
            putc(c, out);
        fclose(in);
    }
    fclose(out);
    const char *code = getenv("STUB_EXIT");
    return code ? atoi(code) : 0;
}
