/* A tiny shared library that the tests load at run time. */
__attribute__((visibility("default"))) int BrisquelTestLibAnswer(void)
{
    return 42;
}
