// The scanner try-out page: plays a hand-held device against `reservas`
// (picking) and `ingresos` (receiving), shows each answer in the page's own
// view and, on demand, as the program sent it.

import { activarAvisos, avisar, avisosActivos } from "./avisos.js";
import { Cola } from "./cola.js";
import { textoVisible } from "./cp1252.js";
import { mostrarDemo } from "./demo.js";
import {
  dispositivoActual, elegirDispositivo, llamar, nombreDispositivoValido, pedidoDe,
} from "./programas.js";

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

// Runs one operation of the user (or of the saves waiting on the device); the
// body tells how many are under way and how many have finished
// (`data-ocupado`, `data-operaciones`), for a person watching the page and for
// the browser tests.
async function ejecutar(operacion) {
  const cuerpo = document.body;
  cuerpo.dataset.ocupado = String(Number(cuerpo.dataset.ocupado ?? 0) + 1);
  try {
    await operacion();
  } catch (e) {
    mensaje(`Falla de la página: ${e}`, "error");
    throw e;
  } finally {
    cuerpo.dataset.ocupado = String(Number(cuerpo.dataset.ocupado) - 1);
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

// A header state in words, with its number for support. Below 3 a document
// has not been started (its first save moves it to 3).
export function nombreEstado(estado, programa) {
  const n = Number(estado);
  if (n < 3 && n >= 0) {
    return `sin empezar (${n})`;
  }
  const nombres = programa === "ingresos"
    ? { 3: "en recepción", 4: "en control por cajas" }
    : { 3: "en pickeo de ubicaciones", 4: "en armado de cajas" };
  return nombres[n] ? `${nombres[n]} (${n})` : `estado ${n}`;
}

// What the device's last operation on the document in its state means.
function nombreEstadoDispositivo(estado) {
  return Number(estado) === 0 ? "este dispositivo aún no trabajó en él" : "este dispositivo ya trabaja en él";
}

// The reason a page that is not a JSON document gives (the programs' failure
// page, or a web server's): its text, without markup, shortened.
export function razonDePagina(texto) {
  const pagina = new DOMParser().parseFromString(texto, "text/html");
  for (const e of pagina.querySelectorAll("script, style")) {
    e.remove();
  }
  // Text nodes joined by blanks: a heading and the paragraph after it stay apart.
  const trozos = [];
  const recorrido = pagina.createTreeWalker(pagina.body ?? pagina.documentElement, NodeFilter.SHOW_TEXT);
  while (recorrido.nextNode()) {
    trozos.push(recorrido.currentNode.nodeValue);
  }
  const razon = trozos.join(" ").replace(/\s+/g, " ").trim();
  return razon.length > 240 ? razon.slice(0, 239) + "…" : razon;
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
  const escritura = Boolean(respuesta.pedido.clave);
  if (respuesta.status === 0) {
    mensaje(`Sin respuesta del servidor: ${respuesta.falla}`, "error");
    return false;
  }
  if (respuesta.documento === null) {
    const razon = razonDePagina(respuesta.texto);
    mensaje(`HTTP ${respuesta.status}: ${razon || "la respuesta no es un documento JSON"} (ver Respuestas).`, "error");
    $("historial").firstElementChild?.setAttribute("open", "");
    if (escritura) {
      avisar("rechazado");
    }
    return false;
  }
  if (!respuesta.correcta) {
    mensaje(textoError(respuesta.error), "error");
    if (escritura) {
      avisar("rechazado");
    }
    return false;
  }
  mensaje(respuesta.reenviada ? `${textoCorrecto} (respuesta al reenvío, ver Respuestas)` : textoCorrecto, "correcto");
  if (escritura) {
    avisar("guardado");
  }
  return true;
}

// Asks before a removal, naming what goes; resolves to true on "Sí".
function confirmar(texto, boton) {
  const dialogo = $("confirmacion");
  $("confirmacion-texto").textContent = texto;
  $("confirmacion-si").textContent = boton;
  dialogo.returnValue = "";
  return new Promise((resolver) => {
    dialogo.addEventListener("close", () => resolver(dialogo.returnValue === "si"), { once: true });
    dialogo.showModal();
    $("confirmacion-no").focus();
  });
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

// Requests go out only with a device chosen: without one the programs would
// only answer that the device is not registered.
function hayDispositivo() {
  if (dispositivoActual()) {
    return true;
  }
  mensaje("Elija primero el dispositivo (arriba) y pulse Usar.", "error");
  $("dispositivo").focus();
  return false;
}

function usarDispositivo() {
  const nombre = $("dispositivo").value.trim();
  if (cola.cuantas > 0 && nombre !== dispositivoActual()) {
    mensaje(`Hay guardados en espera de ${dispositivoActual()}: el dispositivo se cambia cuando se envíen.`, "error");
    return;
  }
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
    // The header state of the open document as its last answer told it
    // (lines loads tell it raised to 3), and whether it has had no save yet
    // (the list tells its state as stored: below 3, or none).
    this.estado = 0;
    this.sinEmpezar = false;
    // Article code -> name, from the lines shown.
    this.nombres = new Map();
  }

  campo(nombre) {
    return $(`${this.p}-${nombre}`);
  }

  get caja() {
    return this.campo("caja").value.trim();
  }

  // Null, and nothing sent, without a device chosen.
  async llamar(accion, campos) {
    if (!hayDispositivo()) {
      return null;
    }
    return llamar(this.programa, accion, campos);
  }

  // A save: written into the line of saves on the device, behind any that
  // wait, and sent from there (cola.js); its answer comes to `mostrarGuardado`
  // through `respuestaDeLaCola`. Resolves once the line is sent or stopped at
  // a save that got no answer. `datos`: the form as read at the scan.
  async guardarPedido(accion, campos, descripcion, datos) {
    if (!hayDispositivo()) {
      return;
    }
    const pedido = pedidoDe(this.programa, accion, campos);
    // Behind others it waits: its answer is named with its document when it comes.
    const espera = cola.cuantas > 0;
    if (espera) {
      mensaje(`En espera: ${descripcion}. Sale cuando se envíen los anteriores.`, "espera");
    }
    cola.agregar({ pedido, programa: this.programa, documento: this.documento.codigo, descripcion, datos, espera });
    await cola.vaciar();
  }

  // An article as the page can name it: its code and, when a line shows it, its name.
  nombreArticulo(codigo) {
    const nombre = this.nombres.get(String(codigo));
    return nombre ? `${codigo} ${nombre}` : String(codigo);
  }

  // The article the save form names, in words.
  articuloDelFormulario() {
    const articulo = this.campo("articulo").value.trim();
    return this.campo("por").value === "codigo"
      ? `artículo ${this.nombreArticulo(articulo)}`
      : `código de barras ${articulo}`;
  }

  // Fills the document list; each entry opens its document.
  mostrarDocumentos(respuesta, describir) {
    const lista = this.campo("documentos");
    lista.replaceChildren();
    this.mostrarLista(true);
    const documentos = respuesta?.documento?.documentos ?? [];
    for (const d of documentos) {
      const [titulo, ...detalles] = describir(d);
      lista.append(el("li", {}, el("button", {
        type: "button",
        dataset: { codigo: d.codigo },
        onclick: () => this.abrir(d),
      }, el("strong", {}, titulo), ...detalles.map((t) => el("span", {}, t)))));
    }
    if (documentos.length === 0 && respuesta?.correcta) {
      lista.append(el("li", { class: "vacio" }, "Ningún documento asignado a este dispositivo."));
    }
    return documentos;
  }

  // The document list and the open document take turns on the screen.
  mostrarLista(visible) {
    this.campo("documentos").hidden = !visible;
    this.campo("documento").hidden = visible || this.documento === null;
  }

  async abrir(d) {
    this.documento = d;
    this.estado = Number(d.estado ?? 0);
    this.sinEmpezar = this.estado < 3;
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
    if (r === null) {
      return;
    }
    this.campo("lineas").replaceChildren();
    if (informar(r, this.textoLineas)) {
      for (const a of r.documento.articulos ?? []) {
        this.nombres.set(String(a.articulo_codigo), textoVisible(a.articulo_nombre));
      }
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

  // A barcode read (the demo's samples, the camera) into the save form.
  ponerBarcode(barcode) {
    this.campo("por").value = "barcode";
    this.campo("articulo").value = barcode;
    this.siguienteLectura();
  }

  async verCajas() {
    const r = await this.llamar("doy_cajas", { codigo: this.documento.codigo });
    if (r === null) {
      return;
    }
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
    if (r === null) {
      return;
    }
    const salida = this.campo("total-caja");
    salida.textContent = "";
    if (informar(r, "Total de la caja.")) {
      salida.textContent = `Total en caja ${caja || "(todas)"}: ${r.documento.totalEnCaja}`;
    }
  }

  // The removal of a line's button, once confirmed: `quitar` runs it.
  async quitarConfirmado(texto, boton, quitar) {
    if (cola.cuantas > 0) {
      mensaje("Hay guardados en espera: se puede borrar cuando se hayan enviado.", "error");
      return;
    }
    if (!hayDispositivo()) {
      return;
    }
    if (!(await confirmar(texto, boton))) {
      mensaje("No se borró nada.", "");
      return;
    }
    await quitar();
  }

  enlazarComunes() {
    this.campo("otro").addEventListener("click", () => this.mostrarLista(true));
    al(`${this.p}-form-cargar`, "submit", () => this.cargarLineas());
    al(`${this.p}-ver-cajas`, "click", () => this.verCajas());
    al(`${this.p}-ver-total-caja`, "click", () => this.verTotalCaja());
    const boton = this.campo("camara");
    boton.hidden = !camaraDisponible();
    boton.addEventListener("click", () => leerConCamara((barcode) => {
      this.ponerBarcode(barcode);
      this.campo("articulo").form.requestSubmit();
    }));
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
    // Article code -> total picked in the current state, as last answered.
    this.totales = new Map();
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
    if (r === null) {
      return;
    }
    informar(r, tipo === "reservas" ? "Reservas del dispositivo." : "Salidas del dispositivo.");
    return this.mostrarDocumentos(r, (d) => [
      `${d.codigo} · ${textoVisible(d.documento)}`,
      textoVisible(d.cliente),
      `${textoVisible(d.destinatario)} ${textoVisible(d.observacion)}`.trim(),
      `Estado: ${nombreEstado(d.estado, "reservas")}`,
    ]);
  }

  mostrarLineas(d) {
    this.estado = Number(d.cabezalEstado);
    // The lines load counts the box only in the packing state; elsewhere its 0 means nothing.
    const caja = this.estado === 4 ? ` · total en caja ${this.caja || "(todas)"}: ${d.totalEnCaja}` : "";
    $("res-estado").textContent =
      `Documento ${nombreEstado(d.cabezalEstado, "reservas")} · ${nombreEstadoDispositivo(d.dispositivoEstado)}${caja}`;
    this.totales = new Map();
    for (const a of d.articulos ?? []) {
      this.totales.set(String(a.articulo_codigo), Number(a.total));
      const filas = [["Packing", a.packing, "packing"], ["Pickeado", a.total, "total"]];
      if (a.ubicaciones !== undefined) {
        filas.push(["Ubicaciones", textoVisible(a.ubicaciones), "ubicaciones"]);
      }
      this.agregarLinea(a, filas,
        el("button", { type: "button", class: "deshacer", onclick: () => this.deshacer(a.articulo_codigo) },
          "Deshacer mis pickeos"));
    }
  }

  // The pick as the form words it: quantity, article, box, location. Before
  // the reservation's first pick the program files it under box "0".
  // The form is read at the scan: its answer may come after the next scan changed it.
  datosPickeo() {
    return {
      cantidad: $("res-cantidad").value.trim(),
      caja: this.sinEmpezar ? "0" : this.caja,
      cajaPedida: this.caja,
      ubicacion: this.estado === 4 ? null : $("res-ubicacion").value.trim().toUpperCase(),
      articulo: this.articuloDelFormulario(),
    };
  }

  describirPickeo(datos, articulo = datos.articulo) {
    return `${datos.cantidad} de ${articulo} · caja ${datos.caja || "(sin caja)"}` +
      (datos.ubicacion === null ? "" : ` · ubicación ${datos.ubicacion || "(la única con stock)"}`);
  }

  async guardar() {
    const datos = this.datosPickeo();
    await this.guardarPedido("resSalvoLineaPickeo", {
      codigo: this.documento.codigo,
      ...this.camposArticulo(),
      cantidad: datos.cantidad,
      caja: datos.cajaPedida,
      ubicacion: $("res-ubicacion").value.trim(),
      cliente: this.documento.clienteCodigo,
    }, "pickeo de " + this.describirPickeo(datos), datos);
    this.siguienteLectura();
  }

  // The answer to a pick: the message names what was stored, the lines take
  // the new totals. The article is the one whose total changed.
  mostrarGuardado(r, datos) {
    const resultado = $("res-resultado");
    resultado.replaceChildren();
    const d = r.documento;
    const articulos = d?.articulos ?? [];
    // An article the lines did not show (complete, or not listed) counts only
    // when its whole total is this pick.
    const cantidad = Number(datos.cantidad.replace(",", "."));
    const cambiado = r.correcta
      ? articulos.filter((a) => {
        const antes = this.totales.get(String(a.articulo_codigo));
        return antes === undefined ? Number(a.total) === cantidad : Number(a.total) !== antes;
      })
      : [];
    const articulo = cambiado.length === 1
      ? `artículo ${this.nombreArticulo(cambiado[0].articulo_codigo)}`
      : datos.articulo;
    const texto = `Pickeo guardado: ${this.describirPickeo(datos, articulo)}.`;
    if (informar(r, texto)) {
      this.actualizarTotales(articulos);
      this.estado = Number(d.documentoEstado);
      this.sinEmpezar = false;
      const caja = this.estado === 4 ? ` · total en caja ${datos.caja || "(todas)"}: ${d.totalEnCaja}` : "";
      resultado.append(el("p", {}, `Documento ${nombreEstado(d.documentoEstado, "reservas")}${caja}`));
    }
  }

  // The save answers every article's total in the current state: the lines
  // shown take them, and an article without picks shows 0.
  actualizarTotales(articulos) {
    const porArticulo = new Map(articulos.map((a) => [String(a.articulo_codigo), a]));
    this.totales = new Map(articulos.map((a) => [String(a.articulo_codigo), Number(a.total)]));
    for (const linea of $("res-lineas").children) {
      const a = porArticulo.get(linea.dataset.articulo);
      linea.querySelector(".total").textContent = a ? a.total : "0";
      const ubicaciones = linea.querySelector(".ubicaciones");
      if (a && ubicaciones) {
        ubicaciones.textContent = textoVisible(a.ubicaciones);
      }
    }
  }

  // What an undo removes: in the packing state the picks of the box given
  // (without a box, only those saved without one); in any other state this
  // device's picks of the article in every box, whatever the box field says.
  alcanceDeshacer() {
    if (this.estado === 4) {
      return this.caja ? `de la caja ${this.caja}` : "guardados sin caja (el campo Caja está vacío)";
    }
    return "de TODAS las cajas (en este estado se deshacen los de todas las cajas) y su cantidad vuelve al stock";
  }

  deshacer(articulo) {
    const dispositivo = dispositivoActual();
    return this.quitarConfirmado(
      `¿Deshacer los pickeos de ${dispositivo} del artículo ${this.nombreArticulo(articulo)} ` +
      `${this.alcanceDeshacer()}?`, "Sí, deshacer", async () => {
        const r = await this.llamar("borrar_pickeos", {
          codigo: this.documento.codigo,
          articuloCodigo: articulo,
          caja: this.caja,
        });
        if (r && informar(r, `Pickeos de ${dispositivo} del artículo ${this.nombreArticulo(articulo)} deshechos.`)) {
          // The answer's locations mean something while picking from them,
          // its box total only in the packing state.
          $("res-resultado").replaceChildren(el("p", {}, this.estado === 4
            ? `Total en caja ${this.caja || "(todas)"}: ${r.documento.totalEnCaja}`
            : `Artículo ${articulo}: ubicaciones ${r.documento.articulo_ubicaciones}`));
          const mensajeDeshacer = $("mensaje").textContent;
          await this.cargarLineas();
          mensaje(mensajeDeshacer, "correcto");
        }
      });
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
    if (r === null) {
      return;
    }
    informar(r, "Documentos de recepción del dispositivo.");
    return this.mostrarDocumentos(r, (d) => [
      `${d.codigo} · ${textoVisible(d.documento)}`,
      textoVisible(d.cliente),
      `Estado: ${nombreEstado(d.estado, "ingresos")}`,
    ]);
  }

  mostrarLineas(d) {
    $("ing-estado").textContent = `Último estado del dispositivo: ${nombreEstadoDispositivo(d.dispositivoEstado)}`;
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

  // The form is read at the scan: its answer may come after the next scan changed it.
  datosLinea() {
    return {
      cantidad: $("ing-cantidad").value.trim(),
      unidades: $("ing-unidades").value.trim(),
      caja: this.caja,
      ubicacion: $("ing-ubicacion").value.trim(),
      articulo: this.articuloDelFormulario(),
    };
  }

  describirLinea(datos, articulo = datos.articulo) {
    return `${datos.cantidad} (${datos.unidades} unidades) de ${articulo} · caja ${datos.caja || "(sin caja)"}` +
      (datos.ubicacion ? ` · ubicación ${datos.ubicacion.toUpperCase()}` : "");
  }

  async guardar() {
    const datos = this.datosLinea();
    await this.guardarPedido("salvoLinea", {
      codigo: this.documento.codigo,
      ...this.camposArticulo(),
      cantidad: datos.cantidad,
      unidades: datos.unidades,
      caja: datos.caja,
      ubicacion: datos.ubicacion,
      categoria: $("ing-categoria").value.trim(),
      daniada: $("ing-daniada").checked ? "1" : "0",
      cliente: this.documento.clienteCodigo,
    }, "línea de " + this.describirLinea(datos), datos);
    this.siguienteLectura();
  }

  async mostrarGuardado(r, datos) {
    const resultado = $("ing-resultado");
    resultado.replaceChildren();
    const a = r.correcta ? r.documento.articulo : null;
    const articulo = a ? `artículo ${a.articulo_codigo} ${textoVisible(a.articulo_nombre)}` : datos.articulo;
    if (informar(r, `Línea guardada: ${this.describirLinea(datos, articulo)}.`)) {
      resultado.append(el("ul", {}, elementoLinea(a, [
        ["Packing", a.packing, "packing"],
        ["Recibido", a.total, "total"],
        ["En la caja", a.totalEnCaja, "total-en-caja"],
        ["Prioridad", a.prioridad, "prioridad"],
      ], [])));
      resultado.append(el("p", {}, `Documento ${nombreEstado(r.documento.documentoEstado, "ingresos")}`));
      $("ing-contador-articulo").value = a.articulo_codigo;
      const mensajeGuardado = $("mensaje").textContent;
      await this.cargarLineas();
      mensaje(mensajeGuardado, "correcto");
    }
  }

  borrar(articulo) {
    const dispositivo = dispositivoActual();
    const caja = this.caja;
    const alcance = caja ? `de la caja ${caja}` : "de TODAS las cajas (el campo Caja está vacío)";
    return this.quitarConfirmado(
      `¿Borrar las líneas de ${dispositivo} del artículo ${this.nombreArticulo(articulo)} ${alcance}?`,
      "Sí, borrar", async () => {
        const r = await this.llamar("borro_linea", {
          codigo: this.documento.codigo,
          articuloCodigo: articulo,
          caja,
        });
        if (r && informar(r, `Líneas de ${dispositivo} del artículo ${this.nombreArticulo(articulo)} borradas.`)) {
          // Without a box the answer's total is that of the lines saved without one.
          $("ing-resultado").replaceChildren(el("p", {},
            caja ? `Total en caja ${caja}: ${r.documento.totalEnCaja}`
              : `Total de las líneas sin caja: ${r.documento.totalEnCaja}`));
          const mensajeBorrado = $("mensaje").textContent;
          await this.cargarLineas();
          mensaje(mensajeBorrado, "correcto");
        }
      });
  }

  async contar() {
    const articulo = $("ing-contador-articulo").value.trim();
    const caja = this.caja;
    const r = await this.llamar("getCantidadDePickeosDeDispositivo", {
      codigo: this.documento.codigo,
      articuloCodigo: articulo,
      caja,
    });
    if (r === null) {
      return;
    }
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

// ---- Camera ------------------------------------------------------------

// Reading with the camera needs the browser's barcode detection; where it is
// missing the button stays hidden and a hardware scanner (or typing) remains.
function camaraDisponible() {
  return "BarcodeDetector" in window && typeof navigator.mediaDevices?.getUserMedia === "function";
}

async function leerConCamara(alLeer) {
  const dialogo = $("camara");
  const video = $("camara-video");
  let flujo = null;
  let activa = true;
  const cerrar = () => {
    activa = false;
    flujo?.getTracks().forEach((t) => t.stop());
    video.srcObject = null;
    if (dialogo.open) {
      dialogo.close();
    }
  };
  $("camara-cerrar").onclick = cerrar;
  dialogo.onclose = cerrar;
  dialogo.showModal();
  try {
    flujo = await navigator.mediaDevices.getUserMedia({ video: { facingMode: "environment" } });
    video.srcObject = flujo;
    await video.play();
    const detector = new window.BarcodeDetector();
    while (activa) {
      const [codigo] = await detector.detect(video);
      if (codigo?.rawValue) {
        cerrar();
        alLeer(codigo.rawValue);
        return;
      }
      await new Promise((r) => setTimeout(r, 150));
    }
  } catch (e) {
    cerrar();
    mensaje(`La cámara no está disponible: ${e?.message ?? e}`, "error");
  }
}

// ---- Saves waiting on the device ---------------------------------------

const vistas = { reservas: new VistaReservas(), ingresos: new VistaIngresos() };

function mostrarCola(cuantas) {
  $("cola").hidden = cuantas === 0;
  $("cola-texto").textContent = cuantas === 1
    ? "1 guardado en espera de respuesta."
    : `${cuantas} guardados en espera de respuesta.`;
  document.body.dataset.enEspera = String(cuantas);
}

// The answer to a save of the line: the open document shows it when it is the
// one saved into; a save that waited is named in the message line with its document.
async function respuestaDeLaCola(entrada, r) {
  const vista = vistas[entrada.programa];
  const abierta = vista.documento?.codigo === entrada.documento;
  const espero = entrada.espera || entrada.intentos > 0;
  if (abierta) {
    await vista.mostrarGuardado(r, entrada.datos);
    if (espero && entrada.programa === "reservas" && r.correcta) {
      // Lines loaded while it waited do not count it.
      const mensajeGuardado = $("mensaje").textContent;
      await vista.cargarLineas();
      mensaje(mensajeGuardado, "correcto");
    }
  } else {
    informar(r, "");
  }
  if (!espero && abierta) {
    return;
  }
  if (r.correcta) {
    mensaje(`Enviado el ${entrada.descripcion} (documento ${entrada.documento}): guardado.`, "correcto");
  } else {
    mensaje(`El ${entrada.descripcion} (documento ${entrada.documento}) que esperaba fue rechazado: ` +
      $("mensaje").textContent, "error");
  }
}

// A save whose first send (and its repeats) got no answer: it stays in the line.
function quedaEnEspera(entrada, r) {
  agregarAlHistorial(r);
  const motivo = r.status === 0 ? r.falla : `HTTP ${r.status}` + (r.error ? `, error ${r.error.codigo}` : "");
  mensaje(`Sin respuesta del servidor (${motivo}): ${entrada.descripcion} queda en espera en el dispositivo ` +
    "y se reenvía con la misma clave.", "espera");
  avisar("espera");
}

const cola = new Cola({
  alResponder: (entrada, r) => ejecutar(() => respuestaDeLaCola(entrada, r)),
  alQuedar: quedaEnEspera,
  alCambiar: mostrarCola,
});

// ---- Start -------------------------------------------------------------

al("form-dispositivo", "submit", usarDispositivo);
for (const boton of document.querySelectorAll(".pestanas button")) {
  boton.addEventListener("click", () => mostrarPrograma(boton.dataset.programa));
}
vistas.reservas.enlazar();
vistas.ingresos.enlazar();
$("avisos").checked = avisosActivos();
$("avisos").addEventListener("change", () => activarAvisos($("avisos").checked));
$("cola-reenviar").addEventListener("click", () => cola.vaciar());

// The sticky bar's height keeps whatever is scrolled to (a focused field, a
// button) clear of it.
new ResizeObserver(() => {
  document.documentElement.style.setProperty("--alto-barra", `${$("barra").offsetHeight}px`);
}).observe($("barra"));

// The demo's samples: a tap chooses the device and opens the document, or
// puts a barcode into the form of the program shown.
mostrarDemo({
  usarDispositivo: (nombre) => {
    $("dispositivo").value = nombre;
    return ejecutar(usarDispositivo);
  },
  abrirDocumento: (dispositivo, tipo, codigo) => ejecutar(async () => {
    $("dispositivo").value = dispositivo;
    usarDispositivo();
    if (dispositivoActual() !== dispositivo) {
      return;
    }
    const programa = tipo === "ingresos" ? "ingresos" : "reservas";
    const vista = vistas[programa];
    mostrarPrograma(programa);
    const documentos = (await (programa === "ingresos" ? vista.listar() : vista.listar(tipo))) ?? [];
    const documento = documentos.find((d) => Number(d.codigo) === Number(codigo));
    if (documento) {
      await vista.abrir(documento);
    }
  }),
  ponerBarcode: (barcode) => {
    const visible = $("ingresos").hidden ? vistas.reservas : vistas.ingresos;
    if (visible.documento === null) {
      mensaje("Abra antes un documento: el código va a su formulario.", "error");
      return;
    }
    visible.ponerBarcode(barcode);
    mensaje(`Código de barras ${barcode} en el formulario: Enter o Guardar lo guarda.`, "");
  },
});

// The page's files kept on the device, so that it opens without a link.
navigator.serviceWorker?.register("sw.js").catch(() => {});

mostrarDispositivo();
mostrarCola(cola.cuantas);
cola.vaciar();
document.body.dataset.listo = "1";
