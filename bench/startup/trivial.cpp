// The yardstick of the start-up benchmarks: a program that starts and ends at once.
int main()
{
    return 0;
}
