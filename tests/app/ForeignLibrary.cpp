// A shared library that is not the browser module, for the loader's refusal.
extern "C" int wexoraForeignLibraryAnswer()
{
    return 42;
}
