// The whole of one layer library linked with the layers below it alone: this program only has to
// link.
int main() {
    return 0;
}
