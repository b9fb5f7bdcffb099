// The page's service worker: keeps a copy of the page's own files so that a
// device whose link dropped can still open the page, see what waits to be
// sent and keep scanning into the line. Each file comes from the network while
// there is one (a new version shows at once) and from the copy when not. The
// programs' requests are not touched: they always go to the network.

const COPIA = "deposito-pagina";
const ARCHIVOS = [
  "./",
  "avisos.js",
  "cola.js",
  "cp1252.js",
  "demo.js",
  "deposito.css",
  "deposito.js",
  "programas.js",
  "manifest.webmanifest",
  "iconos/icono-192.png",
  "iconos/icono-512.png",
];

self.addEventListener("install", (evento) => {
  evento.waitUntil(caches.open(COPIA).then((copia) => copia.addAll(ARCHIVOS)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (evento) => {
  evento.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (evento) => {
  const pedido = evento.request;
  const url = new URL(pedido.url);
  if (pedido.method !== "GET" || url.origin !== self.location.origin ||
      /\/(reservas|ingresos)(\/|$)/.test(url.pathname)) {
    return;
  }
  evento.respondWith((async () => {
    try {
      const respuesta = await fetch(pedido);
      if (respuesta.ok) {
        const copia = await caches.open(COPIA);
        await copia.put(pedido, respuesta.clone());
      }
      return respuesta;
    } catch (falla) {
      const guardada = await caches.match(pedido, { ignoreSearch: url.pathname.endsWith("/") });
      if (guardada) {
        return guardada;
      }
      throw falla;
    }
  })());
});
