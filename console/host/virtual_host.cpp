// Temporary: lets this branch build before the virtual host exists.
namespace pp {}
