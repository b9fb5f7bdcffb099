// The demo's samples, one tap away: for each device, the documents it lists
// with some of their articles and barcodes. Only the demo's copy of the page
// names them, in a meta element "deposito-demo" that the demo's set-up adds;
// a site's page has none and shows nothing of this.

const NOMBRES_TIPO = { reservas: "Reserva", salidas: "Salida", ingresos: "Recepción" };

function boton(texto, etiqueta, datos, accion) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = texto;
  b.setAttribute("aria-label", etiqueta);
  Object.assign(b.dataset, datos);
  b.addEventListener("click", accion);
  return b;
}

// `acciones`: usarDispositivo(nombre), abrirDocumento(dispositivo, tipo, codigo), ponerBarcode(barcode).
export async function mostrarDemo(acciones) {
  const meta = document.querySelector('meta[name="deposito-demo"]');
  if (!meta) {
    return;
  }
  let muestras;
  try {
    const r = await fetch(meta.content, { cache: "no-store" });
    muestras = await r.json();
  } catch {
    return;
  }
  const contenido = document.getElementById("demo-contenido");
  for (const d of muestras.dispositivos ?? []) {
    const seccion = document.createElement("section");
    const titulo = document.createElement("h3");
    titulo.append(`Dispositivo ${d.nombre} `,
      boton("Usar", `Usar ${d.nombre}`, { dispositivo: d.nombre }, () => acciones.usarDispositivo(d.nombre)));
    seccion.append(titulo);
    const lista = document.createElement("ul");
    for (const doc of d.documentos) {
      const li = document.createElement("li");
      const nombre = `${NOMBRES_TIPO[doc.tipo]} ${doc.codigo}`;
      const texto = `${nombre} · ${doc.documento} · ${doc.cliente}`;
      // Each name begins with the button's own text, as a voice command says it.
      li.append(boton(texto, `${texto}: abrir con ${d.nombre}`,
        { dispositivo: d.nombre, tipo: doc.tipo, codigo: doc.codigo },
        () => acciones.abrirDocumento(d.nombre, doc.tipo, doc.codigo)));
      if (doc.articulos.length > 0) {
        const articulos = document.createElement("ul");
        articulos.className = "muestras-articulos";
        for (const a of doc.articulos) {
          const item = document.createElement("li");
          item.append(`${a.codigo} ${a.nombre} `,
            boton(a.barcode, `${a.barcode}: poner el código de barras del artículo ${a.codigo}`,
              { barcode: a.barcode, articulo: a.codigo }, () => acciones.ponerBarcode(a.barcode)));
          articulos.append(item);
        }
        li.append(articulos);
      }
      lista.append(li);
    }
    seccion.append(lista);
    contenido.append(seccion);
  }
  document.getElementById("demo").hidden = false;
  document.body.dataset.demo = "1";
}
