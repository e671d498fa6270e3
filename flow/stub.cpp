// Temporary: lets this branch build before the screens exist.
namespace pp {}
