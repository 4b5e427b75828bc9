"""The firmware and app-update services as real SOAP peers on 127.0.0.1, for the client tests.

Usage: spyne_services.py firmware|appupdate [qualified]
Listens on a free loopback port, prints it on one line, then serves until it is killed.
With "qualified", parts and members are written as the stack does by default: qualified, with a prefix.
Each answer echoes the request's parts so that the tests can see them arrive intact.
"""
import logging
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, Boolean, ComplexModel, Integer32, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

CHANGE_LOG = "ü – 日 é"


QUALIFIED = sys.argv[2:] == ["qualified"]


def part(kind):
    """A part or member written as an unqualified element (or, when asked, as the stack likes)."""
    return kind if QUALIFIED else kind.customize(sub_ns="")


# The record types live apart from the messages, whose wrapper classes spyne names alike.
class ConfigInfo(ComplexModel):
    __namespace__ = "urn:FirmwareTypes"
    _type_info = [("manufacturer", part(Unicode)), ("usbVendorId", part(Unicode))]


class GetCurrentFirmwarePreviewResponse(ComplexModel):
    __namespace__ = "urn:FirmwareTypes"
    _type_info = [
        ("description", part(Unicode)),
        ("filename", part(Unicode)),
        ("date", part(Integer32)),
        ("size", part(Integer32)),
        ("changeLog", part(Unicode)),
    ]


class GetCurrentFirmwareResponse(ComplexModel):
    __namespace__ = "urn:FirmwareTypes"
    _type_info = [
        ("description", part(Unicode)),
        ("filename", part(Unicode)),
        ("date", part(Integer32)),
        ("hash", part(Unicode)),
        ("data", part(Unicode)),
        ("size", part(Integer32)),
        ("config", part(ConfigInfo)),
    ]


def echo(productName, productId, oxChipType, currFwVersion):
    return "%s|%d|%d|%s" % (productName, productId, oxChipType, currFwVersion or "")


class FirmwareService(ServiceBase):
    @rpc(part(Unicode), part(Integer32), part(Integer32), part(Unicode),
         _returns=part(GetCurrentFirmwarePreviewResponse), _out_variable_name="response")
    def GetCurrentFirmwarePreview(ctx, productName, productId, oxChipType, currFwVersion):
        return GetCurrentFirmwarePreviewResponse(
            description=echo(productName, productId, oxChipType, currFwVersion),
            filename="FW_2_04_0117.bin", date=20240315, size=65536, changeLog=CHANGE_LOG)

    @rpc(part(Unicode), part(Integer32), part(Integer32), part(Unicode),
         _returns=part(GetCurrentFirmwareResponse), _out_variable_name="response")
    def GetCurrentFirmware(ctx, productName, productId, oxChipType, currFwVersion):
        return GetCurrentFirmwareResponse(
            description=echo(productName, productId, oxChipType, currFwVersion),
            filename="fw_2_04_0117.bin", date=20240315, hash="0f1e2d3c", data="QUJD", size=3,
            config=ConfigInfo(manufacturer="Quarn", usbVendorId="d7"))


class ReleaseDetails(ComplexModel):
    __namespace__ = "urn:AppUpdate"
    _type_info = [
        ("available", part(Boolean)),
        ("fileName", part(Unicode)),
        ("fileSize", part(Integer32)),
        ("fileType", part(Unicode)),
        ("fileMd5Hash", part(Unicode)),
        ("description", part(Unicode)),
        ("versionString", part(Unicode)),
        ("versionIndex", part(Integer32)),
        ("url", part(Unicode)),
        ("uploadTimestamp", part(Integer32)),
        ("changeLog", part(Unicode)),
    ]


class AppUpdateInfo(ComplexModel):
    __namespace__ = "urn:AppUpdate"
    _type_info = [
        ("versionIndex", part(Integer32)),
        ("currentApp", part(ReleaseDetails)),
        ("currentUserManual", part(ReleaseDetails)),
    ]


class AppUpdateService(ServiceBase):
    @rpc(part(Integer32), part(Unicode), _returns=part(AppUpdateInfo), _out_variable_name="response")
    def GetAppUpdateInfo(ctx, appId, versionString):
        app = ReleaseDetails(
            available=True, fileName="Drevik3-3.1.0.0.deb", fileSize=123456, fileType="installer",
            fileMd5Hash="9a8b7c6d5e4f30211203f4e5d6c7b8a9",
            description="asked by %d for %s" % (appId, versionString),
            versionString="3.1.0.0", versionIndex=31, url="http://127.0.0.1/Drevik3-3.1.0.0.deb",
            uploadTimestamp=1700000000, changeLog=CHANGE_LOG)
        manual = ReleaseDetails(available=False)
        return AppUpdateInfo(versionIndex=30, currentApp=app, currentUserManual=manual)


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    services = {
        "firmware": ([FirmwareService], "urn:Firmware"),
        "appupdate": ([AppUpdateService], "urn:AppUpdate"),
    }
    service, tns = services[sys.argv[1]]
    logging.disable(logging.CRITICAL)
    app = Application(service, tns=tns,
                      in_protocol=Soap11(validator=None, parse_xsi_type=False),
                      out_protocol=Soap11())
    server = make_server("127.0.0.1", 0, WsgiApplication(app), handler_class=QuietHandler)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
