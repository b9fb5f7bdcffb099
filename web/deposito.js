// The scanner try-out page: plays a hand-held device against `reservas`
// (picking) and `ingresos` (receiving), shows each answer in the page's own
// view and, on demand, as the program sent it.

import { textoVisible } from "./cp1252.js";
import { dispositivoActual, elegirDispositivo, llamar, nombreDispositivoValido } from "./programas.js";

const $ = (id) => document.getElementById(id);
const MAXIMO_HISTORIAL = 12;

// A DOM element with text children only: answers never become markup.
// Handlers given as "on..." run as operations of the user (`ejecutar`).
function el(etiqueta, atributos = {}, ...hijos) {
  const e = document.createElement(etiqueta);
  for (const [clave, valor] of Object.entries(atributos)) {
    if (clave === "dataset") {
      Object.assign(e.dataset, valor);
    } else if (clave.startsWith("on")) {
      e.addEventListener(clave.slice(2), (evento) => ejecutar(() => valor(evento)));
    } else {
      e.setAttribute(clave, valor);
    }
  }
  for (const h of hijos) {
    e.append(h instanceof Node ? h : String(h ?? ""));
  }
  return e;
}

// Runs one operation of the user; the body tells whether one is under way and
// how many have finished (`data-ocupado`, `data-operaciones`), for a person
// watching the page and for the browser tests.
async function ejecutar(operacion) {
  const cuerpo = document.body;
  cuerpo.dataset.ocupado = "1";
  try {
    await operacion();
  } catch (e) {
    mensaje(`Falla de la página: ${e}`, "error");
    throw e;
  } finally {
    cuerpo.dataset.ocupado = "0";
    cuerpo.dataset.operaciones = String(Number(cuerpo.dataset.operaciones ?? 0) + 1);
  }
}

// Listens to `evento` of element `id`; a form's own submission is replaced
// by the operation.
function al(id, evento, operacion) {
  $(id).addEventListener(evento, (e) => {
    if (evento === "submit") {
      e.preventDefault();
    }
    ejecutar(() => operacion(e));
  });
}

// ---- Messages and the answer history ------------------------------------

function mensaje(texto, clase) {
  const m = $("mensaje");
  m.textContent = texto;
  m.className = clase;
}

// The error of an answer in the programs' own words: code, text, and the
// page a device would be sent to.
function textoError(error) {
  let texto = `Error ${error.codigo}: ${error.detalle}`;
  if (error.redireccionar) {
    texto += ` (redirige a ${error.redireccionar})`;
  }
  return texto;
}

// Shows what an answer means in the message line; returns true when it is a
// correct JSON answer without error.
function informar(respuesta, textoCorrecto) {
  agregarAlHistorial(respuesta);
  if (respuesta.status === 0) {
    mensaje(`Sin respuesta del servidor: ${respuesta.falla}`, "error");
    return false;
  }
  if (respuesta.documento === null) {
    mensaje(`HTTP ${respuesta.status}: la respuesta no es un documento JSON (ver Respuestas).`, "error");
    $("historial").firstElementChild?.setAttribute("open", "");
    return false;
  }
  if (!respuesta.correcta) {
    mensaje(textoError(respuesta.error), "error");
    return false;
  }
  mensaje(respuesta.reenviada ? `${textoCorrecto} (respuesta al reenvío, ver Respuestas)` : textoCorrecto, "correcto");
  return true;
}

function agregarAlHistorial(respuesta) {
  const p = respuesta.pedido;
  const error = respuesta.error;
  const resumen = `${p.metodo} ${p.url.split("?")[0]} · HTTP ${respuesta.status}` +
    (error ? ` · error ${error.codigo}` : "") +
    (respuesta.reenviada ? ` · reenviada ${respuesta.sinRespuesta.length}×` : "");
  const partes = [el("summary", {}, resumen), el("p", { class: "pedido" }, p.metodo + " " + p.url)];
  if (p.cuerpo) {
    partes.push(el("p", { class: "pedido" }, "Campos: " + p.cuerpo));
  }
  if (p.clave) {
    partes.push(el("p", { class: "pedido" }, "Idempotency-Key: " + p.clave));
  }
  // Each send that got no answer, then what the last one means: the program
  // stores a request once per key, so an answer to a repeat is the answer to
  // the first send that reached it, and nothing was stored twice.
  respuesta.sinRespuesta.forEach((falla, i) => {
    partes.push(el("p", { class: "reenvio" }, `Envío ${i + 1} sin respuesta (${falla}): reenviado con la misma clave.`));
  });
  if (respuesta.reenviada && respuesta.status !== 0) {
    partes.push(el("p", { class: "reenvio" },
      "Respuesta al reenvío: si un envío anterior llegó al programa, es la misma que dio entonces, y se guardó una sola vez."));
  }
  partes.push(el("pre", { class: "texto-respuesta" }, respuesta.texto || respuesta.falla || ""));
  const log = respuesta.documento?.log;
  if (Array.isArray(log)) {
    partes.push(el("h4", {}, "log"), el("ol", { class: "log" }, ...log.map((l) => el("li", {}, l))));
  }
  const historial = $("historial");
  historial.prepend(el("li", {}, el("details", {}, ...partes)));
  while (historial.children.length > MAXIMO_HISTORIAL) {
    historial.lastElementChild.remove();
  }
}

// ---- Device ------------------------------------------------------------

function mostrarDispositivo() {
  const actual = dispositivoActual();
  $("dispositivo-actual").textContent = actual ? `Dispositivo: ${actual}` : "Sin dispositivo elegido.";
  if (actual && !$("dispositivo").value) {
    $("dispositivo").value = actual;
  }
}

function usarDispositivo() {
  const nombre = $("dispositivo").value.trim();
  if (!nombreDispositivoValido(nombre)) {
    mensaje("El nombre del dispositivo lleva solo letras, dígitos y signos, sin blancos, comas ni punto y coma.", "error");
    return;
  }
  elegirDispositivo(nombre);
  mostrarDispositivo();
  mensaje(`Dispositivo ${nombre} elegido.`, "correcto");
}

function mostrarPrograma(programa) {
  for (const boton of document.querySelectorAll(".pestanas button")) {
    boton.setAttribute("aria-selected", String(boton.dataset.programa === programa));
  }
  $("reservas").hidden = programa !== "reservas";
  $("ingresos").hidden = programa !== "ingresos";
}

// ---- One program's document view -------------------------------------

// What the two programs' views share: the open document, its box, the
// document list and the box list.
class Vista {
  constructor(programa, prefijo) {
    this.programa = programa;
    this.p = prefijo;
    this.documento = null;
  }

  campo(nombre) {
    return $(`${this.p}-${nombre}`);
  }

  get caja() {
    return this.campo("caja").value.trim();
  }

  llamar(accion, campos) {
    return llamar(this.programa, accion, campos);
  }

  // Fills the document list; each entry opens its document.
  mostrarDocumentos(respuesta, describir) {
    const lista = this.campo("documentos");
    lista.replaceChildren();
    this.mostrarLista(true);
    const documentos = respuesta.documento?.documentos ?? [];
    for (const d of documentos) {
      const [titulo, ...detalles] = describir(d);
      lista.append(el("li", {}, el("button", {
        type: "button",
        dataset: { codigo: d.codigo },
        onclick: () => this.abrir(d),
      }, el("strong", {}, titulo), ...detalles.map((t) => el("span", {}, t)))));
    }
    if (documentos.length === 0 && respuesta.correcta) {
      lista.append(el("li", { class: "vacio" }, "Ningún documento asignado a este dispositivo."));
    }
  }

  // The document list and the open document take turns on the screen.
  mostrarLista(visible) {
    this.campo("documentos").hidden = !visible;
    this.campo("documento").hidden = visible || this.documento === null;
  }

  async abrir(d) {
    this.documento = d;
    this.mostrarLista(false);
    this.campo("titulo").textContent = this.titulo(d);
    this.campo("cliente-nombre").value = textoVisible(d.cliente);
    this.campo("lineas").replaceChildren();
    this.campo("resultado").replaceChildren();
    this.campo("cajas").replaceChildren();
    this.campo("total-caja").textContent = "";
    await this.cargarLineas();
    this.campo("titulo").scrollIntoView({ block: "start" });
    this.campo("articulo").focus({ preventScroll: true });
  }

  // Loads the document's lines in the order asked; each view writes them
  // with its `mostrarLineas`.
  async cargarLineas() {
    const r = await this.llamar("cargo", {
      codigo: this.documento.codigo,
      caja: this.caja,
      orderBy: this.campo("orden").value,
      orderByDesc: this.campo("desc").checked ? "1" : "0",
      todos: this.campo("todos").checked ? "S" : "",
    });
    this.campo("lineas").replaceChildren();
    if (informar(r, this.textoLineas)) {
      this.mostrarLineas(r.documento);
    }
  }

  // Adds one line to the list; clicking it (not its button) takes its
  // article into the save form.
  agregarLinea(a, filas, boton) {
    const linea = elementoLinea(a, filas, [boton]);
    linea.addEventListener("click", (e) => {
      if (!e.target.closest("button")) {
        this.elegirArticulo(a.articulo_codigo);
      }
    });
    this.campo("lineas").append(linea);
  }

  // The fields that identify the article of a save: its code, or a barcode
  // within a client.
  camposArticulo() {
    const articulo = this.campo("articulo").value.trim();
    if (this.campo("por").value === "codigo") {
      return { articuloCodigo: articulo };
    }
    return { articulo, clienteNombre: this.campo("cliente-nombre").value.trim() };
  }

  // Ready for the next scan: the article field selected, the rest kept.
  siguienteLectura() {
    const articulo = this.campo("articulo");
    articulo.focus();
    articulo.select();
  }

  // Clicking a line takes its article into the save form.
  elegirArticulo(codigo) {
    this.campo("por").value = "codigo";
    this.campo("articulo").value = codigo;
    this.siguienteLectura();
  }

  async verCajas() {
    const r = await this.llamar("doy_cajas", { codigo: this.documento.codigo });
    const lista = this.campo("cajas");
    lista.replaceChildren();
    if (!informar(r, "Cajas del documento.")) {
      return;
    }
    for (const c of r.documento.cajas ?? []) {
      const caja = textoVisible(c.caja);
      lista.append(el("li", {}, el("button", {
        type: "button",
        dataset: { caja },
        onclick: () => {
          this.campo("caja").value = caja;
          return this.verTotalCaja();
        },
      }, caja)));
    }
    if (lista.children.length === 0) {
      lista.append(el("li", { class: "vacio" }, "Sin cajas en el estado actual."));
    }
  }

  async verTotalCaja() {
    const caja = this.caja;
    const r = await this.llamar("getCantidadDeArticulosEnCaja", { codigo: this.documento.codigo, caja });
    const salida = this.campo("total-caja");
    salida.textContent = "";
    if (informar(r, "Total de la caja.")) {
      salida.textContent = `Total en caja ${caja || "(todas)"}: ${r.documento.totalEnCaja}`;
    }
  }

  enlazarComunes() {
    this.campo("otro").addEventListener("click", () => this.mostrarLista(true));
    al(`${this.p}-form-cargar`, "submit", () => this.cargarLineas());
    al(`${this.p}-ver-cajas`, "click", () => this.verCajas());
    al(`${this.p}-ver-total-caja`, "click", () => this.verTotalCaja());
  }
}

// One line of a lines load, as the device shows it; `acciones` are the
// line's buttons.
function elementoLinea(a, filas, acciones) {
  return el("li", { dataset: { articulo: a.articulo_codigo } },
    el("strong", { class: "nombre" }, textoVisible(a.articulo_nombre)),
    el("span", { class: "codigo" }, `Artículo ${a.articulo_codigo}`),
    a.articulo_categoria ? el("span", { class: "categoria" }, textoVisible(a.articulo_categoria)) : "",
    el("dl", {}, ...filas.flatMap(([nombre, valor, clase]) =>
      [el("dt", {}, nombre), el("dd", { class: clase }, valor)])),
    el("div", { class: "acciones-linea" }, ...acciones));
}

// ---- Picking (reservas) ------------------------------------------------

class VistaReservas extends Vista {
  constructor() {
    super("reservas", "res");
    this.tipo = "reservas";
    this.textoLineas = "Líneas de la reserva.";
  }

  titulo(d) {
    const tipo = this.tipo === "reservas" ? "Reserva" : "Salida";
    return `${tipo} ${d.codigo} · ${textoVisible(d.documento)} · ${textoVisible(d.cliente)}`;
  }

  async listar(tipo) {
    this.tipo = tipo;
    const accion = tipo === "reservas" ? "reservaCargoDocumentos" : "salidasCargoDocumentos";
    const filtro = $("res-filtro").value.trim();
    const r = await this.llamar(accion, filtro ? { codigo: filtro } : {});
    informar(r, tipo === "reservas" ? "Reservas del dispositivo." : "Salidas del dispositivo.");
    this.mostrarDocumentos(r, (d) => [
      `${d.codigo} · ${textoVisible(d.documento)}`,
      textoVisible(d.cliente),
      `${textoVisible(d.destinatario)} ${textoVisible(d.observacion)}`.trim(),
      `Estado ${d.estado}`,
    ]);
  }

  mostrarLineas(d) {
    $("res-estado").textContent =
      `Estado del documento ${d.cabezalEstado} · último estado del dispositivo ${d.dispositivoEstado} · ` +
      `total en caja ${d.totalEnCaja}`;
    for (const a of d.articulos ?? []) {
      const filas = [["Packing", a.packing, "packing"], ["Pickeado", a.total, "total"]];
      if (a.ubicaciones !== undefined) {
        filas.push(["Ubicaciones", textoVisible(a.ubicaciones), "ubicaciones"]);
      }
      this.agregarLinea(a, filas,
        el("button", { type: "button", class: "deshacer", onclick: () => this.deshacer(a.articulo_codigo) },
          "Deshacer mis pickeos"));
    }
  }

  async guardar() {
    const r = await this.llamar("resSalvoLineaPickeo", {
      codigo: this.documento.codigo,
      ...this.camposArticulo(),
      cantidad: $("res-cantidad").value.trim(),
      caja: this.caja,
      ubicacion: $("res-ubicacion").value.trim(),
      cliente: this.documento.clienteCodigo,
    });
    const resultado = $("res-resultado");
    resultado.replaceChildren();
    const d = r.documento;
    if (informar(r, "Pickeo guardado.")) {
      this.actualizarTotales(d.articulos ?? []);
    }
    if (d) {
      resultado.append(el("p", {}, `Estado del documento ${d.documentoEstado} · total en caja ${d.totalEnCaja}`));
    }
    this.siguienteLectura();
  }

  // The save answers every article's total in the current state: the lines
  // shown take them, and an article without picks shows 0.
  actualizarTotales(articulos) {
    const porArticulo = new Map(articulos.map((a) => [String(a.articulo_codigo), a]));
    for (const linea of $("res-lineas").children) {
      const a = porArticulo.get(linea.dataset.articulo);
      linea.querySelector(".total").textContent = a ? a.total : "0";
      const ubicaciones = linea.querySelector(".ubicaciones");
      if (a && ubicaciones) {
        ubicaciones.textContent = textoVisible(a.ubicaciones);
      }
    }
  }

  async deshacer(articulo) {
    const r = await this.llamar("borrar_pickeos", {
      codigo: this.documento.codigo,
      articuloCodigo: articulo,
      caja: this.caja,
    });
    if (informar(r, `Pickeos del artículo ${articulo} deshechos.`)) {
      $("res-resultado").replaceChildren(el("p", {},
        `Artículo ${articulo}: ubicaciones ${r.documento.articulo_ubicaciones} · ` +
        `total en caja ${r.documento.totalEnCaja}`));
      const mensajeDeshacer = $("mensaje").textContent;
      await this.cargarLineas();
      mensaje(mensajeDeshacer, "correcto");
    }
  }

  enlazar() {
    this.enlazarComunes();
    al("res-form-listas", "submit", (e) => this.listar(e.submitter?.value === "salidas" ? "salidas" : "reservas"));
    al("res-form-pickeo", "submit", () => this.guardar());
  }
}

// ---- Receiving (ingresos) ----------------------------------------------

class VistaIngresos extends Vista {
  constructor() {
    super("ingresos", "ing");
    this.textoLineas = "Líneas del documento.";
  }

  titulo(d) {
    return `Recepción ${d.codigo} · ${textoVisible(d.documento)} · ${textoVisible(d.cliente)}`;
  }

  async listar() {
    const r = await this.llamar("cargoDocumentos", {});
    informar(r, "Documentos de recepción del dispositivo.");
    this.mostrarDocumentos(r, (d) => [
      `${d.codigo} · ${textoVisible(d.documento)}`,
      textoVisible(d.cliente),
      `Estado ${d.estado}`,
    ]);
  }

  mostrarLineas(d) {
    $("ing-estado").textContent = `Último estado del dispositivo ${d.dispositivoEstado}`;
    for (const a of d.articulos ?? []) {
      this.agregarLinea(a, [
        ["Packing", a.packing, "packing"],
        ["Recibido", a.total, "total"],
        ["Prioridad", a.prioridad, "prioridad"],
        ["Caja", textoVisible(a.caja), "caja"],
      ], el("button", { type: "button", class: "borrar", onclick: () => this.borrar(a.articulo_codigo) },
        "Borrar mis líneas"));
    }
  }

  elegirArticulo(codigo) {
    super.elegirArticulo(codigo);
    $("ing-contador-articulo").value = codigo;
  }

  async guardar() {
    const r = await this.llamar("salvoLinea", {
      codigo: this.documento.codigo,
      ...this.camposArticulo(),
      cantidad: $("ing-cantidad").value.trim(),
      unidades: $("ing-unidades").value.trim(),
      caja: this.caja,
      ubicacion: $("ing-ubicacion").value.trim(),
      categoria: $("ing-categoria").value.trim(),
      daniada: $("ing-daniada").checked ? "1" : "0",
      cliente: this.documento.clienteCodigo,
    });
    const resultado = $("ing-resultado");
    resultado.replaceChildren();
    if (informar(r, "Línea guardada.")) {
      const a = r.documento.articulo;
      resultado.append(elementoLinea(a, [
        ["Packing", a.packing, "packing"],
        ["Recibido", a.total, "total"],
        ["En la caja", a.totalEnCaja, "total-en-caja"],
        ["Prioridad", a.prioridad, "prioridad"],
      ], []));
      resultado.append(el("p", {}, `Estado del documento ${r.documento.documentoEstado}`));
      $("ing-contador-articulo").value = a.articulo_codigo;
      const mensajeGuardado = $("mensaje").textContent;
      await this.cargarLineas();
      mensaje(mensajeGuardado, "correcto");
    }
    this.siguienteLectura();
  }

  async borrar(articulo) {
    const r = await this.llamar("borro_linea", {
      codigo: this.documento.codigo,
      articuloCodigo: articulo,
      caja: this.caja,
    });
    if (informar(r, `Líneas del artículo ${articulo} borradas.`)) {
      $("ing-resultado").replaceChildren(el("p", {}, `Total en caja ${r.documento.totalEnCaja}`));
      const mensajeBorrado = $("mensaje").textContent;
      await this.cargarLineas();
      mensaje(mensajeBorrado, "correcto");
    }
  }

  async contar() {
    const articulo = $("ing-contador-articulo").value.trim();
    const caja = this.caja;
    const r = await this.llamar("getCantidadDePickeosDeDispositivo", {
      codigo: this.documento.codigo,
      articuloCodigo: articulo,
      caja,
    });
    const salida = $("ing-contador");
    salida.textContent = "";
    if (informar(r, "Cantidad recibida por el dispositivo.")) {
      salida.textContent = `Artículo ${articulo} en caja ${caja || "(sin caja)"}: ${r.documento.cantidad}`;
    }
  }

  enlazar() {
    this.enlazarComunes();
    al("ing-form-listas", "submit", () => this.listar());
    al("ing-form-linea", "submit", () => this.guardar());
    al("ing-form-contador", "submit", () => this.contar());
  }
}

// ---- Start -------------------------------------------------------------

al("form-dispositivo", "submit", usarDispositivo);
for (const boton of document.querySelectorAll(".pestanas button")) {
  boton.addEventListener("click", () => mostrarPrograma(boton.dataset.programa));
}
new VistaReservas().enlazar();
new VistaIngresos().enlazar();
mostrarDispositivo();
document.body.dataset.listo = "1";
