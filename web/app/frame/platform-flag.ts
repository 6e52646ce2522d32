/** macOS draws its own window buttons at the left; read once, when the interface loads. */
export const IS_MAC = navigator.platform.toUpperCase().includes('MAC');
